/*
 * Exercises Result as a holder of either a value or an error, using two small fault types, one
 * with a number and one with words only. Halve supplies both outcomes, and the tests follow them
 * through the accessors, through a change of value type and through a value that can only be
 * moved.
 */
#include "util/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kaldir {
namespace {

struct NumberedFault {
  int Code = 5;
  std::string Why;
};

struct WordedFault {
  std::string Message;
};

// Only an error with a number gives Result a Code(); one without has no number to give.
template <typename R>
concept HasCode = requires(const R& result) {
  result.Code();
};
// Checked while compiling, so a Code() offered for the wrong kind of fault stops the build instead
// of failing a test.
static_assert(HasCode<Result<int, NumberedFault>>);
static_assert(!HasCode<Result<int, WordedFault>>);

// Both returns convert implicitly to Result. Negative odd numbers fail too, since their remainder
// is -1, not 0.
Result<int, NumberedFault> Halve(int value) {
  if (value % 2 != 0) return NumberedFault{22, std::to_string(value) + " is odd"};
  return value / 2;
}

TEST(ResultTest, AValueIsOkAndGivesItsValue) {
  Result<int, NumberedFault> half = Halve(84);
  ASSERT_TRUE(half.Ok());
  EXPECT_TRUE(static_cast<bool>(half));
  EXPECT_EQ(half.Value(), 42);
  EXPECT_EQ(*half, 42);
  // A success reports 0, not the 5 that a NumberedFault starts with.
  EXPECT_EQ(half.Code(), 0);
  *half = 7;
  EXPECT_EQ(half.Value(), 7);
}

TEST(ResultTest, AnErrorIsNotOkAndCarriesItsReason) {
  const Result<int, NumberedFault> half = Halve(7);
  ASSERT_FALSE(half.Ok());
  EXPECT_FALSE(static_cast<bool>(half));
  EXPECT_EQ(half.Error().Why, "7 is odd");
  EXPECT_EQ(half.Code(), 22);
}

TEST(ResultTest, AnErrorPassesOnToAResultOfAnotherValue) {
  // The error can be returned as it is because both Results share the fault type. 20 gives 10,
  // then 5; 10 gives 5 and fails in the second step; 3 fails in the first.
  auto quarter = [](int value) -> Result<std::string, NumberedFault> {
    const Result<int, NumberedFault> half = Halve(value);
    if (!half) return half.Error();
    const Result<int, NumberedFault> again = Halve(*half);
    if (!again) return again.Error();
    return std::to_string(*again);
  };
  EXPECT_EQ(quarter(20).Value(), "5");
  EXPECT_EQ(quarter(10).Error().Why, "5 is odd");
  EXPECT_EQ(quarter(3).Error().Why, "3 is odd");
}

TEST(ResultTest, HoldsAValueThatCanOnlyMoveAndANothingThatSucceeds) {
  Result<std::unique_ptr<std::string>, WordedFault> made = std::make_unique<std::string>("font");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->get()->size(), 4u);
  // A unique_ptr cannot be copied, so it has to be moved out of the Result.
  std::unique_ptr<std::string> taken = std::move(*made);
  EXPECT_EQ(*taken, "font");

  const Result<Done, WordedFault> done = Done{};
  EXPECT_TRUE(done);
  const Result<Done, WordedFault> refused = WordedFault{"no room"};
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Error().Message, "no room");
}

}  // namespace
}  // namespace kaldir
