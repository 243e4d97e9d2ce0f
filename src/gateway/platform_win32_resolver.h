// SPDX-License-Identifier: MIT
// Where the Windows build's resolver functions come from, for its tests.
#pragma once

enum class ResolverSource { kUnbound, kLoadedLibrary, kDevelopmentKit };

// kUnbound until the first resolver call; then kLoadedLibrary when a
// library of the directory searched supplies all three functions,
// kDevelopmentKit when the IPv4-only versions linked into the program do.
ResolverSource resolver_source();

// Makes the binding search `directory` instead of the system directory.
// Returns false, changing nothing, once the resolver is bound: that happens
// once per process.
bool search_resolver_in_for_testing(const char* directory);
