/*
 * Loads a library by name and looks up its functions into typed pointers; whatever is missing
 * gives a null pointer and a message in Error().
 */
#include "io/shared_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(SharedLibraryTest, FindsFunctionsAndSaysWhatIsMissing) {
  SharedLibrary c_library("libc.so.6");
  decltype(&getpid) get_pid = nullptr;
  c_library.Find(get_pid, "getpid");
  ASSERT_NE(get_pid, nullptr);
  EXPECT_EQ(get_pid(), getpid());
  EXPECT_EQ(c_library.Error(), "");

  // Starts out non-null, so that the null below proves Find cleared it.
  decltype(&getpid) missing = &getpid;
  c_library.Find(missing, "no_such_function_here");
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(c_library.Error(), "libc.so.6 has no function no_such_function_here");

  SharedLibrary absent("libpoiconv-absent.so.1");
  decltype(&getpid) from_absent = &getpid;
  absent.Find(from_absent, "getpid");
  EXPECT_EQ(from_absent, nullptr);
  EXPECT_TRUE(absent.Error().starts_with("libpoiconv-absent.so.1 cannot be loaded: "))
      << absent.Error();
}
