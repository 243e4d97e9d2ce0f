// SPDX-License-Identifier: MIT
// The resolver behind the platform seam, called as the client calls it. On
// Windows also where its three functions come from: each binding case runs
// in a child process, since the binding happens once per process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "gateway/platform.h"
#ifdef _WIN32
#include <windows.h>

#include "gateway/platform_win32_resolver.h"
#endif

namespace {

// Exercises numeric loopback lookups and condenses each into a plain Answer that tests can compare
// after the address list is gone. resolve() performs the lookup, walks the list, reads back its
// first entry and releases it. The portable cases check Answers directly. The Windows cases run a
// bind_ function that collects failed checks as text and ends its process, leaving the exit status
// as the verdict. A search directory has to be set before a process first calls resolve(), because
// that call settles the binding they inspect.
struct Answer {
  int code = -1;
  bool list_kept = false;  // a failed call left something in the list
  int addresses = 0;
  int text_code = -1;  // of the first address
  std::string host;
  std::string service;
};

// host_size is what address_to_text is told about the host buffer, so it must not exceed the 1025
// bytes that text really has; nothing here clamps it.
Answer resolve(const char* host, AddressFamily family, std::size_t host_size = 1025) {
  Answer answer;
  // Starting from a non-null pointer exposes a failing call that never writes its output:
  // list_kept then comes back true.
  ResolvedAddress* list = reinterpret_cast<ResolvedAddress*>(&answer);  // must be overwritten
  answer.code = resolve_address(host, "4998", family, SocketType::kStream, &list);
  if (answer.code != 0) {
    answer.list_kept = list != nullptr;
    return answer;
  }
  // The cap of 64 lets a list that loops back on itself end in a wrong count instead of a hang.
  for (const ResolvedAddress* entry = list; entry != nullptr && answer.addresses < 64;
       entry = next_address(entry)) {
    ++answer.addresses;
  }
  if (list != nullptr) {
    // Both buffers start as empty strings, so they can still be copied into the answer if the
    // conversion fails without writing.
    char text[1025] = "";
    char service[32] = "";
    answer.text_code = address_to_text(list, text, host_size, service, sizeof service);
    answer.host = text;
    answer.service = service;
    release_addresses(list);
  }
  return answer;
}

struct ResolveCase {
  const char* name;
  const char* host;
  AddressFamily family;
  const char* text;  // of the one address, or nullptr when the host is refused
};

ResolveCase resolves(const char* name, const char* host, AddressFamily family, const char* text) {
  return {name, host, family, text};
}

ResolveCase refused(const char* name, const char* host, AddressFamily family) {
  return {name, host, family, nullptr};
}

// GoogleTest finds this overload by argument type and prints the case's name in its messages
// instead of the struct's bytes.
void PrintTo(const ResolveCase& c, std::ostream* out) { *out << c.name; }

class ResolverSeam : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolverSeam, AnswersAsTheClientReadsThem) {
  const ResolveCase& c = GetParam();
  const Answer answer = resolve(c.host, c.family);
  // Refusals have to return here, since comparing a std::string with a null text further down
  // would be undefined.
  if (c.text == nullptr) {
    EXPECT_NE(answer.code, 0);
    EXPECT_FALSE(answer.list_kept);
    return;
  }
  ASSERT_EQ(answer.code, 0);
  EXPECT_EQ(answer.addresses, 1);
  EXPECT_EQ(answer.text_code, 0);
  EXPECT_EQ(answer.host, c.text);
  EXPECT_EQ(answer.service, "4998");
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, ResolverSeam,
    testing::Values(resolves("Ipv4", "127.0.0.1", AddressFamily::kAny, "127.0.0.1"),
                    resolves("Ipv4Only", "127.0.0.1", AddressFamily::kIpv4, "127.0.0.1"),
                    resolves("Ipv6", "::1", AddressFamily::kAny, "::1"),
                    refused("Ipv6WhenIpv4Only", "::1", AddressFamily::kIpv4)),
    [](const testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

TEST(ResolverSeamText, TooSmallForTheHostIsAResolverCode) {
  const Answer answer = resolve("127.0.0.1", AddressFamily::kAny, 4);
  ASSERT_EQ(answer.code, 0);
  EXPECT_NE(answer.text_code, 0);
}

#ifdef _WIN32

// What a child process found, for its parent to show: empty when all was well.
void report_and_exit(const std::string& problems) {
  std::fputs(problems.c_str(), stderr);
  std::fflush(stderr);
  // The status carries the verdict to EXPECT_EXIT: 0 for no problems, 1 for at least one.
  std::exit(problems.empty() ? 0 : 1);
}

// Returns a line to append rather than stopping, so one child run can report several failed
// checks.
std::string expect(bool holds, const char* what) {
  return holds ? std::string() : std::string(what) + "\n";
}

// Binds from the system directory, as the client always does.
void bind_from_the_system() {
  // The source is read before the first lookup, because that lookup is what binds.
  std::string problems = expect(resolver_source() == ResolverSource::kUnbound, "bound too early");
  const Answer v4 = resolve("127.0.0.1", AddressFamily::kAny);
  problems += expect(resolver_source() == ResolverSource::kLoadedLibrary, "not the system's");
  problems += expect(v4.code == 0 && v4.host == "127.0.0.1", "127.0.0.1 did not resolve");
  const Answer v6 = resolve("::1", AddressFamily::kAny);
  problems += expect(v6.code == 0 && v6.host == "::1", "::1 did not resolve");
  // Two lookups have been made by now, so a request to search elsewhere must be refused with
  // false.
  problems += expect(!search_resolver_in_for_testing("."), "the binding was not kept");
  report_and_exit(problems);
}

// Binds from a directory with neither library in it.
void bind_from_empty(const std::string& directory) {
  std::string problems =
      expect(search_resolver_in_for_testing(directory.c_str()), "bound before the first call");
  const Answer v4 = resolve("127.0.0.1", AddressFamily::kAny);
  problems += expect(resolver_source() == ResolverSource::kDevelopmentKit, "not the fallback");
  problems += expect(v4.code == 0 && v4.addresses == 1, "127.0.0.1 did not resolve");
  problems += expect(v4.text_code == 0 && v4.host == "127.0.0.1" && v4.service == "4998",
                     "127.0.0.1 did not read back");
  const Answer v6 = resolve("::1", AddressFamily::kAny);
  // The fallback serves IPv4 alone, so "::1" must fail and must also leave the list null.
  problems += expect(v6.code != 0 && !v6.list_kept, "::1 resolved without an IPv6 resolver");
  report_and_exit(problems);
}

// A directory of stand-ins built beside this program.
std::string stand_in_directory(const char* name) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A truncated path makes GetModuleFileNameA return the full buffer size. That, like a failure
  // returning 0, gives an empty program name.
  const std::string program(path, length < sizeof path ? length : 0);
  // Cuts after the last backslash: "C:\out\tests.exe" becomes "C:\out\" plus name. With no
  // backslash, rfind gives npos, adding 1 wraps to 0, and the result is name alone.
  return program.substr(0, program.rfind('\\') + 1) + name;
}

// GetModuleHandleA neither loads the library nor adds a reference, so asking does not change the
// answer.
bool is_loaded(const std::string& library) { return GetModuleHandleA(library.c_str()) != nullptr; }

// No socket library in the directory, and an add-on with all three.
void bind_add_on_with_all_three(const std::string& directory) {
  const std::string add_on = directory + "\\wship6.dll";
  std::string problems =
      expect(search_resolver_in_for_testing(directory.c_str()), "bound before the first call");
  const Answer answer = resolve("127.0.0.1", AddressFamily::kAny);
  problems += expect(resolver_source() == ResolverSource::kLoadedLibrary, "not the add-on's");
  problems += expect(answer.code == QUILLET_STAND_IN_CODE, "the add-on did not answer");
  problems += expect(is_loaded(add_on), "the add-on did not stay loaded");
  report_and_exit(problems);
}

// An add-on with getaddrinfo alone is not taken, and not kept.
void bind_add_on_with_getaddrinfo_only(const std::string& directory) {
  const std::string add_on = directory + "\\wship6.dll";
  const HMODULE probe = LoadLibraryA(add_on.c_str());  // else the case proves nothing
  std::string problems = expect(probe != nullptr, "the stand-in does not load");
  // The probe's reference has to go before the binding is tried, or the library would stay loaded
  // and the is_loaded check below would fail whatever the resolver did.
  if (probe != nullptr) FreeLibrary(probe);
  problems +=
      expect(search_resolver_in_for_testing(directory.c_str()), "bound before the first call");
  const Answer v4 = resolve("127.0.0.1", AddressFamily::kAny);
  problems += expect(resolver_source() == ResolverSource::kDevelopmentKit, "not the fallback");
  problems += expect(v4.code == 0 && v4.host == "127.0.0.1", "127.0.0.1 did not resolve");
  problems += expect(!is_loaded(add_on), "the add-on was not released");
  report_and_exit(problems);
}

// The suffix DeathTest makes GoogleTest run this suite ahead of ordinary ones. The empty pattern
// accepts whatever the child prints, so only the exit status decides.
TEST(ResolverBindingDeathTest, SystemLibrarySuppliesAllThree) {
  EXPECT_EXIT(bind_from_the_system(), testing::ExitedWithCode(0), "");
}

TEST(ResolverBindingDeathTest, EmptyDirectoryFallsBackToIpv4Only) {
  std::error_code error;
  // The clock count in the name keeps separate runs from sharing a directory, whose contents would
  // spoil the case.
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path(error) /
      ("quillet-resolver-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  ASSERT_FALSE(error);
  std::filesystem::create_directories(directory, error);
  ASSERT_FALSE(error) << error.message();
  // Emptiness is the premise of the case: a library found here could be bound instead of the
  // fallback.
  ASSERT_TRUE(std::filesystem::is_empty(directory, error));
  EXPECT_EXIT(bind_from_empty(directory.string()), testing::ExitedWithCode(0), "");
  // remove deletes a directory only when it is empty, and its error is left unread because cleanup
  // is not under test.
  std::filesystem::remove(directory, error);
}

TEST(ResolverBindingDeathTest, AddOnWithAllThreeIsTaken) {
  EXPECT_EXIT(bind_add_on_with_all_three(stand_in_directory("add-on-all-three")),
              testing::ExitedWithCode(0), "");
}

TEST(ResolverBindingDeathTest, AddOnWithGetaddrinfoAloneIsReleased) {
  EXPECT_EXIT(bind_add_on_with_getaddrinfo_only(stand_in_directory("add-on-getaddrinfo-only")),
              testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
