// A fresh folder per test, removed afterwards, for the system layer's tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct TempFolder {
  std::string path;
  TempFolder() {
    // mkdtemp writes the folder's final name over the six X, so the template has to be a writable
    // array.
    char tmpl[] = "/tmp/vsys-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  // Write permission comes back first: rm cannot empty a folder that a test has made read-only.
  ~TempFolder() { std::system(("chmod -R u+w '" + path + "' && rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string& rel) const { return path + "/" + rel; }
  void Make(const std::string& rel, const std::string& bytes = "x") const {
    std::string p = *this / rel;
    std::system(("mkdir -p \"$(dirname '" + p + "')\"").c_str());
    FILE* f = std::fopen(p.c_str(), "wb");
    // A failed ASSERT returns from Make alone; the calling test goes on.
    ASSERT_NE(f, nullptr) << p;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};
