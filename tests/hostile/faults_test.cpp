// Whatever fails beneath the library, each call gives a result code and each file is closed. Leaks show under
// the sanitizers, and pixels made of uninitialised memory under valgrind.
#include <fstream>

#include "tests/hostile/samples.hpp"
#include "tests/support/allocation.hpp"

namespace kpix::test {
namespace {

class Faults : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_EQ(sound_.opened, KPIX_OK);
    for (const int result : sound_.extracted) ASSERT_EQ(result, sound_.has_video ? KPIX_OK : KPIX_ERR_STATE);
  }

  static void expect_result_codes(const Session& session) {
    for (const int result : {session.opened, session.extracted[0], session.extracted[1]}) {
      EXPECT_TRUE(result <= KPIX_OK && result >= KPIX_ERR_STATE) << result;
    }
    // Valgrind objects to uninitialised bytes in a system call.
    std::ofstream nowhere("/dev/null", std::ios::binary);
    for (const Data& pixels : session.pictures)
      nowhere.write(reinterpret_cast<const char*>(pixels.data()), std::ssize(pixels));
  }

  // A failure is never passed off as another picture.
  void expect_sound_picture_or_none(const Session& session) const {
    expect_result_codes(session);
    EXPECT_TRUE(session.pictures[0].empty() || session.pictures[0] == sound_.pictures[0]);
  }

  MemoryFile file_{read_file(GetParam())};
  const Session sound_ = run_session(file_);
};

TEST_P(Faults, EachAllocationFails) {
  const int allocations = fail_each_allocation(
      [&](const FailingAllocation&) { expect_sound_picture_or_none(run_session(file_)); });
  EXPECT_GT(allocations, 1);
}

TEST_P(Faults, EachReadFails) {
  const int reads = file_.reads;
  for (file_.failing_read = 0; file_.failing_read < reads; ++file_.failing_read) {
    SCOPED_TRACE(file_.failing_read);
    file_.reads = 0;
    expect_sound_picture_or_none(run_session(file_));
  }
}

// Closely spaced in the headers at the start, then evenly.
TEST_P(Faults, TheFileIsCut) {
  const Data whole = file_.data;
  for (size_t size = 0; size < whole.size(); size += size < 600 ? 7 : whole.size() / 60 + 1) {
    SCOPED_TRACE(size);
    file_.data = Data(whole.begin(), whole.begin() + size);
    expect_result_codes(run_session(file_));
  }
}

INSTANTIATE_TEST_SUITE_P(, Faults, testing::ValuesIn(sample_paths()));

TEST(Malformed, RealFilesEndWithResultCodes) {
  KPIX_NEEDS_CORPUS();
  for (const std::string& name : corpus_files("malformed")) {
    MemoryFile file(read_file(corpus_path(name)));
    const Session session = run_session(file);
    EXPECT_THAT(session.opened, testing::AnyOf(KPIX_OK, KPIX_ERR_UNKNOWN_TYPE, KPIX_ERR_FAIL)) << name;
  }
}

}  // namespace
}  // namespace kpix::test
