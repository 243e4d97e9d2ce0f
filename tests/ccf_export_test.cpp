// SPDX-License-Identifier: MIT
// quillet-ccf export run as a shell runs it.
#include <gtest/gtest.h>

#include "ccf_code_support.h"

namespace {}  // namespace
