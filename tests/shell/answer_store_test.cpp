// Large answers kept for the page to fetch: each path is unguessable and taken once, and answers the page
// never fetches do not pile up.
#include "answer_store.h"

#include <gtest/gtest.h>

#include <set>

namespace zd {
namespace {

TEST(AnswerStore, EachAnswerIsTakenOnceByItsOwnPath) {
  AnswerStore store;
  const std::string first = store.put("[1,2,3]"), second = store.put("[4]");
  EXPECT_TRUE(first.starts_with(kAnswerPath));
  EXPECT_EQ(first.size(), kAnswerPath.size() + 32);
  EXPECT_NE(first, second);
  EXPECT_EQ(store.take(second), "[4]");
  EXPECT_EQ(store.take(second), std::nullopt);
  EXPECT_EQ(store.take(std::string(kAnswerPath) + "0123"), std::nullopt);
  EXPECT_EQ(store.take(first), "[1,2,3]");
}

TEST(AnswerStore, AnswersNeverFetchedMakeWayForNewOnes) {
  AnswerStore store;
  std::vector<std::string> paths;
  std::set<std::string> distinct;
  for (std::size_t i = 0; i < AnswerStore::kKept + 3; ++i) {
    paths.push_back(store.put(std::to_string(i)));
    distinct.insert(paths.back());
  }
  EXPECT_EQ(distinct.size(), paths.size());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(store.take(paths[i]), std::nullopt) << i;
  for (std::size_t i = 3; i < paths.size(); ++i) EXPECT_EQ(store.take(paths[i]), std::to_string(i)) << i;
}

}  // namespace
}  // namespace zd
