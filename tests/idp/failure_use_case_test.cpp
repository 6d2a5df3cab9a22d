/*
 * Compares failures by class and property list, then lets small use cases return either a value or
 * a failure. The use cases are coroutines, so their results are fetched by awaiting them on the
 * event loop. The last test checks that copies of a result refer to one failure object, which lets
 * results be passed on by value.
 */
#include "domain/use_case.h"
#include "fakes/event_loop.h"
#include "idp/authentication_domain/failure.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>
#include <QTimer>

namespace rododez::idp {
namespace {

// A failure of another class that carries the same single property as an EventFailure: the two
// must still differ, since callers tell failures apart by class.
class OtherFailure : public domain::Failure {
 public:
  explicit OtherFailure(QVariant value) : domain::Failure({std::move(value)}) {}
};

// A failure with two properties, to show that every property takes part in the comparison.
class PairFailure : public domain::Failure {
 public:
  PairFailure(QString a, int b) : domain::Failure({a, b}) {}
};

TEST(FailureTest, EventFailureCarriesItsMessageAsTheOneProperty) {
  const EventFailure none;
  EXPECT_EQ(none.message(), std::nullopt);
  // ASSERT guards the front() below, which must not be called on an empty list. A missing message
  // still takes one place, as an invalid QVariant.
  ASSERT_EQ(none.properties().size(), 1);
  EXPECT_FALSE(none.properties().front().isValid());

  const EventFailure withText(QStringLiteral("SetAuthCodeEventT failed with error: x"));
  EXPECT_EQ(withText.message(), QStringLiteral("SetAuthCodeEventT failed with error: x"));
  EXPECT_EQ(withText.properties(),
            QVariantList{QStringLiteral("SetAuthCodeEventT failed with error: x")});
}

TEST(FailureTest, ComparesByClassAndProperties) {
  struct Case {
    const char* name;
    std::shared_ptr<const domain::Failure> a;
    std::shared_ptr<const domain::Failure> b;
    bool equal;
  };
  // An empty QString makes a valid QVariant, while no message makes an invalid one, so those two
  // failures differ. The PairFailure rows share their first property, so a comparison that stopped
  // there would call 1 and 2 equal.
  const Case cases[] = {
      {"same class, both without message", std::make_shared<EventFailure>(),
       std::make_shared<EventFailure>(std::nullopt), true},
      {"same class, same message", std::make_shared<EventFailure>(QStringLiteral("m")),
       std::make_shared<EventFailure>(QStringLiteral("m")), true},
      {"same class, other message", std::make_shared<EventFailure>(QStringLiteral("m")),
       std::make_shared<EventFailure>(QStringLiteral("n")), false},
      {"empty message is not no message", std::make_shared<EventFailure>(QString()),
       std::make_shared<EventFailure>(), false},
      {"other class, same property", std::make_shared<EventFailure>(QStringLiteral("m")),
       std::make_shared<OtherFailure>(QStringLiteral("m")), false},
      {"other class, both without value", std::make_shared<EventFailure>(),
       std::make_shared<OtherFailure>(QVariant()), false},
      {"second property differs", std::make_shared<PairFailure>(QStringLiteral("a"), 1),
       std::make_shared<PairFailure>(QStringLiteral("a"), 2), false},
      {"all properties equal", std::make_shared<PairFailure>(QStringLiteral("a"), 1),
       std::make_shared<PairFailure>(QStringLiteral("a"), 1), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(*c.a == *c.b, c.equal) << c.name;
    // Compared the other way round too, because equality must not depend on which class stands on
    // the left.
    EXPECT_EQ(*c.b == *c.a, c.equal) << c.name;
  }
}

TEST(FailureTest, CallersTellFailuresApartByClass) {
  const domain::FailureRef f = std::make_shared<EventFailure>(QStringLiteral("m"));
  EXPECT_TRUE(f->is<EventFailure>());
  EXPECT_FALSE(f->is<OtherFailure>());
  // as() yields null for another class, so the pointer is checked before the message is read
  // through it.
  ASSERT_NE(f->as<EventFailure>(), nullptr);
  EXPECT_EQ(f->as<EventFailure>()->message(), QStringLiteral("m"));
  EXPECT_EQ(f->as<OtherFailure>(), nullptr);
}

struct Params {
  int value = 0;
  bool fail = false;
};

// A use case that answers after a turn of the event loop, as the engine-backed ones do.
class Doubling : public domain::UseCase<int, Params> {
 public:
  // The parameters are taken by value, so they live in the coroutine's frame and can still be read
  // after the wait. With {21, false} the result is 42; with {21, true} it is the failure, and the
  // value is not used.
  QCoro::Task<domain::UseCaseResult<int>> call(Params params) override {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    if (params.fail) co_return Result::fail<EventFailure>(QStringLiteral("refused"));
    co_return params.value * 2;
  }
};

class Nothing : public domain::UseCase<bool, domain::NoParams> {
 public:
  // Awaits nothing, so it also covers a use case that finishes without waiting.
  QCoro::Task<domain::UseCaseResult<bool>> call(domain::NoParams) override { co_return false; }
};

TEST(UseCaseTest, GivesTheResultOrTheFailureThroughTheBase) {
  Doubling doubling;
  // Called through the base to show that the virtual call reaches the coroutine of the derived
  // class.
  domain::UseCase<int, Params>& base = doubling;

  const auto ok = testing::await(base.call({21, false}));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 42);

  const auto failed = testing::await(base.call({21, true}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error() == EventFailure(QStringLiteral("refused")));
  // The message is part of the comparison, so the class alone is not enough for a match.
  EXPECT_FALSE(failed.error() == EventFailure());

  // A false result is a value, not a failure.
  Nothing nothing;
  const auto no = testing::await(nothing.call({}));
  ASSERT_TRUE(no.has_value());
  EXPECT_FALSE(*no);
}

TEST(UseCaseTest, ResultCopiesShareTheirFailure) {
  const auto failed = domain::UseCaseResult<QString>::fail<EventFailure>();
  const auto copy = failed;
  ASSERT_FALSE(copy.has_value());
  // Addresses are compared, not values: a copied failure would still be equal but would sit
  // elsewhere.
  EXPECT_EQ(&copy.error(), &failed.error());
  EXPECT_TRUE(copy.error() == EventFailure());

  const domain::UseCaseResult<QString> value(QStringLiteral("v"));
  EXPECT_EQ(*value, QStringLiteral("v"));
}

}  // namespace
}  // namespace rododez::idp
