// The C++ tests' reader of saved documents: tests/support/docx_files.py, which
// reads them with Python's zip and XML modules, a reader we did not write.
#ifndef CORVANE_TESTS_SUPPORT_DOCX_READER_H_
#define CORVANE_TESTS_SUPPORT_DOCX_READER_H_

#include <string>
#include <vector>

namespace corvane::test {

// What `docx_files.py ARGS...` prints, its standard output and error together
// (the reader's modes and output are described in docx_files.py). A reader that
// cannot be run or exits with other than 0 fails the test; its output is still
// given.
//
// One reader process (docx_files.py --serve) answers every call of the test
// executable, started at the first; calls from several threads take turns. A
// reader that dies or gives no answer within a minute fails the test that asked,
// and the next call starts a new one.
std::string ReadDocument(const std::vector<std::string>& args);

// The Python interpreter CMake found, as a real file (never a version manager's
// shim): for tests that run a script of their own.
const char* PythonInterpreter();

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_DOCX_READER_H_
