// The console tests point standard output at a file of their own, or at a
// device that refuses it, or close it. GoogleTest writes its report on standard
// output too, so here every part of the report goes to the standard output the
// test program started with, wherever descriptor 1 points at the time: a failed
// assertion is shown, and never lands among the bytes a test reads back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

using ::testing::TestEventListener;
using ::testing::TestInfo;
using ::testing::TestPartResult;
using ::testing::TestSuite;
using ::testing::UnitTest;

class printer_on_first_stdout final : public TestEventListener {
 public:
  explicit printer_on_first_stdout(TestEventListener* printer)
      : printer_(printer), first_stdout_(::dup(1)) {}
  printer_on_first_stdout(const printer_on_first_stdout&) = delete;
  printer_on_first_stdout& operator=(const printer_on_first_stdout&) = delete;
  ~printer_on_first_stdout() override {
    if (first_stdout_ >= 0) ::close(first_stdout_);
  }

  void OnTestProgramStart(const UnitTest& u) override {
    print([&] { printer_->OnTestProgramStart(u); });
  }
  void OnTestIterationStart(const UnitTest& u, int i) override {
    print([&] { printer_->OnTestIterationStart(u, i); });
  }
  void OnEnvironmentsSetUpStart(const UnitTest& u) override {
    print([&] { printer_->OnEnvironmentsSetUpStart(u); });
  }
  void OnEnvironmentsSetUpEnd(const UnitTest& u) override {
    print([&] { printer_->OnEnvironmentsSetUpEnd(u); });
  }
  void OnTestSuiteStart(const TestSuite& s) override {
    print([&] { printer_->OnTestSuiteStart(s); });
  }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  // The older name of the suite events, which a printer may implement instead.
  void OnTestCaseStart(const TestSuite& s) override {
    print([&] { printer_->OnTestCaseStart(s); });
  }
  void OnTestCaseEnd(const TestSuite& s) override {
    print([&] { printer_->OnTestCaseEnd(s); });
  }
#endif
  void OnTestStart(const TestInfo& t) override {
    print([&] { printer_->OnTestStart(t); });
  }
  void OnTestDisabled(const TestInfo& t) override {
    print([&] { printer_->OnTestDisabled(t); });
  }
  void OnTestPartResult(const TestPartResult& r) override {
    print([&] { printer_->OnTestPartResult(r); });
  }
  void OnTestEnd(const TestInfo& t) override {
    print([&] { printer_->OnTestEnd(t); });
  }
  void OnTestSuiteEnd(const TestSuite& s) override {
    print([&] { printer_->OnTestSuiteEnd(s); });
  }
  void OnEnvironmentsTearDownStart(const UnitTest& u) override {
    print([&] { printer_->OnEnvironmentsTearDownStart(u); });
  }
  void OnEnvironmentsTearDownEnd(const UnitTest& u) override {
    print([&] { printer_->OnEnvironmentsTearDownEnd(u); });
  }
  void OnTestIterationEnd(const UnitTest& u, int i) override {
    print([&] { printer_->OnTestIterationEnd(u, i); });
  }
  void OnTestProgramEnd(const UnitTest& u) override {
    print([&] { printer_->OnTestProgramEnd(u); });
  }

 private:
  // Runs `part` with descriptor 1 on the first standard output, then puts back
  // whatever descriptor 1 was (closed, if it was closed).
  template <typename Part>
  void print(Part part) {
    std::fflush(stdout);
    const int current = ::dup(1);
    ::dup2(first_stdout_, 1);
    part();
    std::fflush(stdout);
    if (current >= 0) {
      ::dup2(current, 1);
      ::close(current);
    } else {
      ::close(1);
    }
  }

  std::unique_ptr<TestEventListener> printer_;
  int first_stdout_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::TestEventListeners& listeners = UnitTest::GetInstance()->listeners();
  if (TestEventListener* printer = listeners.default_result_printer()) {
    listeners.Append(new printer_on_first_stdout(listeners.Release(printer)));
  }
  return RUN_ALL_TESTS();
}
