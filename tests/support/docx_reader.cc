#include "tests/support/docx_reader.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <array>

namespace corvane::test {

namespace {

// `arg` as one word of a shell command.
std::string Quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

std::string ReadDocument(const std::vector<std::string>& args) {
  std::string command = "python3 " + Quoted(CORVANE_DOCX_FILES);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return std::string();
  }
  std::string out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  int status = pclose(pipe);
  EXPECT_EQ(status, 0) << command << "\n" << out;
  return out;
}

}  // namespace corvane::test
