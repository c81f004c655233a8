#include <thread>

#include "tests/hostile/samples.hpp"

namespace kpix::test {
namespace {

// The threads come first, so that they also meet whatever is set up on first use.
TEST(Threads, EightAtOnceGiveThePicturesOfOne) {
  std::vector<Data> files;
  for (const std::string& path : sample_paths()) files.push_back(read_file(path));
  const auto run_all = [&files](std::vector<Session>& sessions) {
    for (const Data& content : files) {
      MemoryFile file(content);
      sessions.push_back(run_session(file));
    }
  };

  std::vector<Session> together[8], alone;
  {
    std::vector<std::jthread> threads;
    for (std::vector<Session>& sessions : together) threads.emplace_back(run_all, std::ref(sessions));
  }
  run_all(alone);
  for (const Session& session : alone)
    EXPECT_TRUE(session.has_video ? session.extracted[0] == KPIX_OK : session.opened == KPIX_OK);
  for (const std::vector<Session>& sessions : together) EXPECT_TRUE(sessions == alone);
}

}  // namespace
}  // namespace kpix::test
