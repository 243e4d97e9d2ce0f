// SPDX-License-Identifier: MIT
// A stand-in for the system's IPv6 add-on library, for the tests of how the
// Windows build binds its resolver. Built with QUILLET_STAND_IN_ALL_THREE 1
// it exports all three resolver functions, with 0 getaddrinfo alone; its
// getaddrinfo answers a code no real resolver gives, so a test sees who
// answered.
struct addrinfo;
struct sockaddr;

extern "C" __declspec(dllexport) int getaddrinfo(const char*, const char*, const addrinfo*,
                                                 addrinfo** list) {
  *list = nullptr;
  return QUILLET_STAND_IN_CODE;
}

#if QUILLET_STAND_IN_ALL_THREE
extern "C" __declspec(dllexport) int getnameinfo(const sockaddr*, int, char*, unsigned long, char*,
                                                 unsigned long, int) {
  return QUILLET_STAND_IN_CODE;
}

extern "C" __declspec(dllexport) void freeaddrinfo(addrinfo*) {}
#endif
