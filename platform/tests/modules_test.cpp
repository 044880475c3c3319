/*
 * Tests the module layer. String tables registered under a name are reached through
 * GetModuleHandleA and LoadStringA while their ModuleRegistration lives. Program library names map
 * to shared-object files that LoadLibraryA opens once and whose uses it counts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/modules.h"
#include "platform/vtlipc/vtlipc.h"

using namespace plat;

namespace {

const StringEntry kTable[] = {{1, "one"}, {5, "five"}, {512, "a longer text"}};

TEST(ModulesTest, RegisteredTablesLoadByIdAndName) {
  ModuleRegistration reg("TEST.WEB", kTable, 3, false);
  // Names match without case: the table registered as TEST.WEB is found as test.web.
  HMODULE m = GetModuleHandleA("test.web");
  ASSERT_EQ(m, reg.Handle());
  char buffer[64];
  EXPECT_EQ(LoadStringA(m, 5, buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "five");
  // An id missing from the table returns 0 and leaves an empty string in the buffer.
  EXPECT_EQ(LoadStringA(m, 4, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // The return value counts the characters copied, not the text's full length.
  EXPECT_EQ(LoadStringA(m, 512, buffer, 5), 4);  // cut to size - 1
  EXPECT_STREQ(buffer, "a lo");
  EXPECT_EQ(GetModuleHandleA(nullptr), nullptr);  // no main module in this program
  EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 0);
}

TEST(ModulesTest, RegistrationEndsWithItsObject) {
  { ModuleRegistration reg("GONE.DLL", kTable, 3, true); }
  EXPECT_EQ(GetModuleHandleA("GONE.DLL"), nullptr);
}

TEST(ModulesTest, LibrariesLoadByTheirProgramNames) {
  // The path and extension are dropped, and the rest is lower-cased into lib<name>.so.
  EXPECT_EQ(LibraryFileName("VTLIPC.DLL"), "libvtlipc.so");
  EXPECT_EQ(LibraryFileName("c:\\bin\\STORPAGES.WEB"), "libstorpages.so");
  EXPECT_EQ(LoadLibraryA("NOSUCHLIB.DLL"), nullptr);

  HMODULE a = LoadLibraryA("VTLIPC.DLL");
  ASSERT_NE(a, nullptr);
  // A second load in different case gives the same handle. Each load needs its own FreeLibrary,
  // and the library stays usable until the last one.
  HMODULE b = LoadLibraryA("vtlipc.dll");
  EXPECT_EQ(a, b);
  EXPECT_NE(GetProcAddress(a, "CreateSvcNode"), nullptr);
  EXPECT_EQ(GetProcAddress(a, "NoSuchEntry"), nullptr);
  char file[256];
  ASSERT_GT(GetModuleFileNameA(a, file, sizeof file), 0u);
  EXPECT_NE(std::strstr(file, "libvtlipc.so"), nullptr);
  EXPECT_EQ(FreeLibrary(b), 1);
  EXPECT_NE(GetProcAddress(a, "CreateSvcNode"), nullptr);  // still one use
  EXPECT_EQ(FreeLibrary(a), 1);
  // After the last free, the module is no longer found by name.
  EXPECT_EQ(GetModuleHandleA("VTLIPC.DLL"), nullptr);
  EXPECT_EQ(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "RegisterServiceProcess"), nullptr);
}

}  // namespace
