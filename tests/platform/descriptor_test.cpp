// Owning descriptors: closed once, by whoever holds them last.
#include "platform/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int fresh_descriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(OwnedDescriptor, ClosesWhenTheLastOwnerGoes) {
  int fd = -1;
  {
    std::vector<platform::OwnedDescriptor> owners;
    fd = owners.emplace_back(fresh_descriptor()).get();
    ASSERT_GE(fd, 0);
    // Growing the vector moves the owners; none of them closes on the way.
    for (int i = 0; i < 16; ++i) owners.emplace_back(-1);
    EXPECT_TRUE(is_open(fd));
    platform::OwnedDescriptor taken(std::move(owners.front()));
    EXPECT_EQ(owners.front().get(), -1);
    owners.clear();
    EXPECT_TRUE(is_open(fd));
  }
  EXPECT_FALSE(is_open(fd));
}

TEST(OwnedDescriptor, CloseNowReportsAndOwnsNothingAfter) {
  platform::OwnedDescriptor owned(fresh_descriptor());
  const int fd = owned.get();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(owned.close(), 0);
  EXPECT_FALSE(is_open(fd));
  EXPECT_EQ(owned.get(), -1);
  EXPECT_EQ(owned.close(), 0);  // a second close touches no descriptor another owner may hold
}

TEST(OwnedDescriptor, AssigningClosesWhatWasHeld) {
  platform::OwnedDescriptor first(fresh_descriptor());
  platform::OwnedDescriptor second(fresh_descriptor());
  const int old_fd = first.get();
  const int kept_fd = second.get();
  first = std::move(second);
  EXPECT_FALSE(is_open(old_fd));
  EXPECT_TRUE(is_open(kept_fd));
  EXPECT_EQ(first.get(), kept_fd);
}

}  // namespace
