/*
 * Checks the action registry, the notification switches and the parameter readers. The registry
 * tests build small registries from stub actions and compare ids, object addresses and error
 * texts. The toast switch is shared by the whole process, so the test that turns it off also turns
 * it on again.
 */
#include <gtest/gtest.h>

#include <limits>

#include "action/notify.h"
#include "action/params.h"
#include "action/registry.h"

namespace vantrel::action {
namespace {

// Both methods just succeed, since the tests look at which object they get and never at what it
// does.
class NamedAction : public Action {
 public:
  base::Status Execute(const base::Context&, const config::Params&) override { return {}; }
  base::Status Validate(const config::Params&) const override { return {}; }
};

// Two kinds in a known order: one that makes a new object per call and one that always hands out the
// same object.
Registry TwoKinds() {
  // The factory captures this pointer by copy, so the one object lives as long as the kind and is
  // handed out again on the next call.
  auto shared = std::make_shared<NamedAction>();
  return Registry({{"test_fresh",
                    "新对象",
                    {{"n", "数", "int", false, 1, {}, {}, ""}},
                    [] { return std::make_shared<NamedAction>(); }},
                   {"test_shared", "共享对象", {}, [shared] { return shared; }}});
}

TEST(ActionRegistry, KeepsTheListOrderAndHandsOutCopies) {
  const Registry r = TwoKinds();
  std::vector<std::string> ids = r.IDs();
  EXPECT_EQ(ids, (std::vector<std::string>{"test_fresh", "test_shared"}));
  // Changes the returned list to show that the registry's own list stays as it was.
  ids.push_back("changed");
  ids[0] = "changed";
  EXPECT_EQ(r.IDs(), (std::vector<std::string>{"test_fresh", "test_shared"}));
}

TEST(ActionRegistry, NewAndDisplayName) {
  const Registry r = TwoKinds();
  auto a = r.New("test_fresh");
  auto b = r.New("test_fresh");
  ASSERT_TRUE(a.ok() && b.ok());
  // Both results are still held here, so the addresses differ because there are two objects, not
  // because of how memory is reused.
  EXPECT_NE(a->get(), b->get());

  auto s1 = r.New("test_shared");
  auto s2 = r.New("test_shared");
  ASSERT_TRUE(s1.ok() && s2.ok());
  EXPECT_EQ(s1->get(), s2->get());

  // Ids are compared byte for byte.
  auto unknown = r.New("Test_Fresh");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message(), "unknown action type \"Test_Fresh\"");
  EXPECT_TRUE(unknown.error().Is(kUnknownActionType));

  EXPECT_EQ(r.DisplayName("test_fresh"), "新对象");
  EXPECT_EQ(r.DisplayName("no_such_kind"), "no_such_kind");
  ASSERT_EQ(r.Schema("test_fresh").size(), 1u);
  EXPECT_EQ(r.Schema("test_fresh")[0].name, "n");
  EXPECT_TRUE(r.Schema("no_such_kind").empty());
}

// The factory itself is set, so New gets past its check for an empty make and calls it. The null
// pointer it returns then gives the second error, not "unknown action type".
TEST(ActionRegistry, FactoryThatReturnsNothingIsAnError) {
  const Registry r({{"test_null", "test_null", {}, [] { return std::shared_ptr<Action>(); }}});
  auto a = r.New("test_null");
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().message(), "action \"test_null\": factory returned no action");
}

TEST(ActionRegistryDeathTest, SecondRegistrationStopsTheProgram) {
  // The threadsafe style runs the test binary again for the child process instead of going on from
  // a bare fork, which matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto factory = [] { return std::make_shared<NamedAction>(); };
  // The registry is built inside the macro because the stop must happen in the child process; the
  // text is matched against what the child writes to stderr.
  EXPECT_DEATH(Registry({{"test_twice", "x", {}, factory}, {"test_twice", "x", {}, factory}}),
               "action \"test_twice\" already registered");
}

TEST(ActionNotify, RuleSwitchTravelsThroughChildContexts) {
  const base::Context root = base::Context::Background();
  EXPECT_TRUE(RuleNotify(root));

  const base::Context off = WithRuleNotify(root, false);
  EXPECT_FALSE(RuleNotify(off));
  auto [child, cancel] = base::Context::WithCancel(off);
  // The address of child serves as an unrelated key, so the lookup has to pass over this value and
  // the cancel context to find the switch set in off.
  const base::Context grandchild = base::Context::WithValue(child, &child, 1);
  EXPECT_FALSE(RuleNotify(grandchild));
  cancel();

  // The innermost value wins over the one set further out.
  EXPECT_TRUE(RuleNotify(WithRuleNotify(off, true)));

  // A value of another type under a foreign key does not count.
  static const int other_key = 0;
  EXPECT_TRUE(RuleNotify(base::Context::WithValue(root, &other_key, false)));
}

TEST(ActionNotify, GlobalSwitchDecidesFirst) {
  const base::Context on = WithRuleNotify(base::Context::Background(), true);
  const base::Context off = WithRuleNotify(base::Context::Background(), false);
  ASSERT_TRUE(ToastSwitch());  // on when the program starts
  EXPECT_TRUE(NotificationsAllowed(on));
  EXPECT_TRUE(NotificationsAllowed(base::Context::Background()));
  EXPECT_FALSE(NotificationsAllowed(off));

  // With the global switch off, even a rule that allows notifications gets none.
  StoreToastSwitch(false);
  EXPECT_FALSE(NotificationsAllowed(on));
  EXPECT_FALSE(NotificationsAllowed(base::Context::Background()));
  // Set back to on, because later tests in the process rely on it.
  StoreToastSwitch(true);
  EXPECT_TRUE(NotificationsAllowed(on));
}

TEST(ActionParams, Readers) {
  const config::Params p = {
      {"int", 5},
      {"whole", 5.0},
      {"fraction", 5.7},
      {"negative", -2.5},
      {"text", "5"},
      {"spaced", " a "},
      {"yes", true},
      {"true_text", "true"},
      {"null", nullptr},
      {"huge", 1e300},
      {"tiny", -1e300},
      {"nan", std::numeric_limits<double>::quiet_NaN()},
      {"unsigned", 18446744073709551615ULL},
  };
  struct IntCase {
    const char* key;
    std::int64_t want;
  };
  // Numbers outside the 64-bit range stop at its ends: 1e300 and 18446744073709551615 both give
  // the maximum, -1e300 the minimum.
  for (const IntCase& c :
       std::initializer_list<IntCase>{{"int", 5},
                                      {"whole", 5},
                                      {"fraction", 5},
                                      {"negative", -2},
                                      {"text", 0},
                                      {"yes", 0},
                                      {"null", 0},
                                      {"missing", 0},
                                      {"huge", std::numeric_limits<std::int64_t>::max()},
                                      {"tiny", std::numeric_limits<std::int64_t>::min()},
                                      {"nan", 0},
                                      {"unsigned", std::numeric_limits<std::int64_t>::max()}}) {
    EXPECT_EQ(GetInt(p, c.key), c.want) << c.key;
  }

  EXPECT_EQ(GetString(p, "text"), "5");
  EXPECT_EQ(GetString(p, "spaced"), " a ");
  EXPECT_EQ(GetString(p, "int"), "");
  EXPECT_EQ(GetString(p, "missing"), "");

  EXPECT_TRUE(GetBool(p, "yes"));
  EXPECT_FALSE(GetBool(p, "true_text"));
  // A nonzero number does not count as true.
  EXPECT_FALSE(GetBool(p, "int"));
  EXPECT_FALSE(GetBool(p, "missing"));

  EXPECT_EQ(GetInt({}, "int"), 0);
}

}  // namespace
}  // namespace vantrel::action
