/*
 * Checks the process-wide command bus: who is called, in what order, and how subscriptions are
 * compared, removed and refused. Listeners write their calls to a journal local to the test, and
 * the order of its entries is what gets compared. Subscribers mostly live on the test's stack
 * while the bus outlives it, so every test that subscribes must delete what it added before
 * returning. The command types are numbered templates, which keeps one test's subscriptions out of
 * another's.
 */
#include "game/toolkit/mediator.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using game::ArgumentNullError;
using game::ICommand;
using game::Mediator;
using game::MediatorCallback;

// Every test uses command types of its own, since the bus is process-wide and nothing clears it.
template <int N>
struct Command : ICommand {
  std::string text;
};
// Adds nothing to its base. It exists so that one object can be published under two static types,
// its own and Command<N>.
template <int N>
struct DerivedCommand : Command<N> {};

// A subscriber that notes its calls into a shared journal.
struct Listener {
  std::string name;
  // Not owned. The journal must outlive every publication that can reach this listener.
  std::vector<std::string>* journal;
  // A template, so one listener can subscribe to any command type that has a text. A null command
  // is noted as ":null" instead of being read.
  template <class T>
  void On(const std::shared_ptr<T>& command) {
    journal->push_back(name + (command ? ":" + command->text : ":null"));
  }
};

template <int N>
std::shared_ptr<Command<N>> Make(const std::string& text) {
  auto command = std::make_shared<Command<N>>();
  command->text = text;
  return command;
}

TEST(Mediator, PublishingATypeNobodySubscribedToDoesNothing) {
  using T = Command<1>;
  EXPECT_FALSE(Mediator::HasEntry<T>());
  EXPECT_NO_THROW(Mediator::Publish<T>(Make<1>("x")));
  // Asking about a type or publishing it must not leave an empty entry behind.
  EXPECT_FALSE(Mediator::HasEntry<T>());
}

TEST(Mediator, CallsSubscribersInOrderOncePerSubscription) {
  using T = Command<2>;
  std::vector<std::string> journal;
  Listener a{"A", &journal};
  Listener b{"B", &journal};
  // Kept in a variable because the same callback is used again below to delete the subscription.
  const MediatorCallback<T> callA(&a, &Listener::On<T>);
  const MediatorCallback<T> callB(&b, &Listener::On<T>);
  Mediator::Subscribe(callA);
  Mediator::Subscribe(callB);
  // Subscribing the same callback again is not merged with the first: the list becomes A, B, A,
  // and a publication calls A twice.
  Mediator::Subscribe(callA);
  Mediator::Publish<T>(Make<2>("go"));
  EXPECT_EQ(journal, (std::vector<std::string>{"A:go", "B:go", "A:go"}));

  // Deleting A once takes its last subscription: A, B stay.
  Mediator::DeleteSubscriber(callA);
  journal.clear();
  Mediator::Publish<T>(Make<2>("again"));
  // Had the first A been removed, the order would be B, A, so this tells which of the two equal
  // entries went.
  EXPECT_EQ(journal, (std::vector<std::string>{"A:again", "B:again"}));

  Mediator::DeleteSubscriber(callA);
  Mediator::DeleteSubscriber(callB);
  // The entry goes away with its last subscriber, so HasEntry is also a check that the test left
  // nothing behind.
  EXPECT_FALSE(Mediator::HasEntry<T>());
}

TEST(Mediator, DeletingTheOnlyCallbackRemovesTheEntry) {
  using T = Command<3>;
  std::vector<std::string> journal;
  Listener a{"A", &journal};
  const MediatorCallback<T> call(&a, &Listener::On<T>);
  Mediator::Subscribe(call);
  EXPECT_TRUE(Mediator::HasEntry<T>());
  Mediator::DeleteSubscriber(call);
  EXPECT_FALSE(Mediator::HasEntry<T>());
  Mediator::Publish<T>(Make<3>("x"));
  EXPECT_TRUE(journal.empty());
}

TEST(Mediator, CallbacksAreEqualBySameFunctionOnSameObject) {
  using T = Command<4>;
  std::vector<std::string> journal;
  Listener a{"A", &journal};
  Listener other{"A", &journal};  // same name, another object
  Mediator::Subscribe(MediatorCallback<T>(&a, &Listener::On<T>));
  // A callback that is not subscribed (another target) changes nothing.
  Mediator::DeleteSubscriber(MediatorCallback<T>(&other, &Listener::On<T>));
  // Equality looks at the address of the target, not at its contents, so the listener with the
  // same name did not match.
  EXPECT_EQ(Mediator::SubscriberCount<T>(), 1u);
  // One built the same way again is equal and deletes it.
  Mediator::DeleteSubscriber(MediatorCallback<T>(&a, &Listener::On<T>));
  EXPECT_EQ(Mediator::SubscriberCount<T>(), 0u);
}

// A free function has no object to carry the journal, so it is reached through this pointer. It
// must be set before anything is published as Command<5>.
std::vector<std::string>* g_freeJournal = nullptr;
void FreeOne(const std::shared_ptr<Command<5>>& /*command*/) { g_freeJournal->push_back("one"); }
void FreeTwo(const std::shared_ptr<Command<5>>& /*command*/) { g_freeJournal->push_back("two"); }

TEST(Mediator, FreeFunctionsSubscribeAndDeleteByIdentity) {
  using T = Command<5>;
  std::vector<std::string> journal;
  g_freeJournal = &journal;
  // The type is written out because it cannot be deduced from a plain function pointer, which
  // first has to be converted to a MediatorCallback.
  Mediator::Subscribe<T>(&FreeOne);
  Mediator::Subscribe<T>(&FreeTwo);
  Mediator::DeleteSubscriber<T>(&FreeOne);
  Mediator::Publish<T>(Make<5>("x"));
  EXPECT_EQ(journal, std::vector<std::string>{"two"});
  Mediator::DeleteSubscriber<T>(&FreeTwo);
  EXPECT_FALSE(Mediator::HasEntry<T>());
}

TEST(Mediator, NullCallbacksAreRefusedAndChangeNothing) {
  using T = Command<6>;
  std::vector<std::string> journal;
  Listener a{"A", &journal};
  // One real subscription, so that a refused call that still altered the list would show in the
  // count.
  Mediator::Subscribe(MediatorCallback<T>(&a, &Listener::On<T>));
  // Four ways to get a null callback: default-built, from nullptr, a valid method on a null
  // object, and a null function pointer. The casts give the nulls a type, so that the intended
  // constructor is chosen.
  const std::vector<MediatorCallback<T>> nulls = {
      MediatorCallback<T>(), MediatorCallback<T>(nullptr),
      MediatorCallback<T>(static_cast<Listener*>(nullptr), &Listener::On<T>),
      MediatorCallback<T>(static_cast<typename MediatorCallback<T>::Function>(nullptr))};
  for (size_t i = 0; i < nulls.size(); ++i) {
    SCOPED_TRACE("null callback " + std::to_string(i));
    for (int operation = 0; operation < 2; ++operation) {
      // Caught by hand because the parameter name in the error is checked too. ADD_FAILURE does
      // not end the test, so the remaining combinations still run.
      try {
        if (operation == 0) {
          Mediator::Subscribe(nulls[i]);
        } else {
          Mediator::DeleteSubscriber(nulls[i]);
        }
        ADD_FAILURE() << "no error for operation " << operation;
      } catch (const ArgumentNullError& error) {
        EXPECT_EQ(error.ParamName(), "callback");
      }
      EXPECT_EQ(Mediator::SubscriberCount<T>(), 1u);
    }
  }
  Mediator::DeleteSubscriber(MediatorCallback<T>(&a, &Listener::On<T>));
}

TEST(Mediator, NullCommandIsPassedOn) {
  using T = Command<7>;
  std::vector<std::string> journal;
  Listener a{"A", &journal};
  const MediatorCallback<T> call(&a, &Listener::On<T>);
  Mediator::Subscribe(call);
  // The bus does not filter a null command, so every subscriber has to be ready to receive one.
  Mediator::Publish<T>(nullptr);
  EXPECT_EQ(journal, std::vector<std::string>{"A:null"});
  Mediator::DeleteSubscriber(call);
}

// Changes the bus from inside a publication.
struct Changer {
  std::vector<std::string>* journal;
  Listener* late;
  // The bus is altered in the first call only; otherwise each further call would subscribe the
  // late listener again.
  int calls = 0;
  void On(const std::shared_ptr<Command<8>>& /*command*/) {
    journal->push_back("changer");
    if (calls++ == 0) {
      Mediator::Subscribe(MediatorCallback<Command<8>>(late, &Listener::On<Command<8>>));
      // Removes the very callback that is running. This callback is built anew and still matches,
      // because it names the same object and method.
      Mediator::DeleteSubscriber(MediatorCallback<Command<8>>(this, &Changer::On));
    }
  }
};

TEST(Mediator, ChangesDuringAPublicationApplyToTheNextOne) {
  using T = Command<8>;
  std::vector<std::string> journal;
  Listener late{"late", &journal};
  Listener after{"after", &journal};
  Changer changer{&journal, &late};
  Mediator::Subscribe(MediatorCallback<T>(&changer, &Changer::On));
  Mediator::Subscribe(MediatorCallback<T>(&after, &Listener::On<T>));
  Mediator::Publish<T>(Make<8>("1"));
  // The running publication completes on the list it read: the changer, then "after".
  EXPECT_EQ(journal, (std::vector<std::string>{"changer", "after:1"}));
  journal.clear();
  Mediator::Publish<T>(Make<8>("2"));
  // The changer is gone and the late listener stands at the end, since new subscriptions are
  // appended.
  EXPECT_EQ(journal, (std::vector<std::string>{"after:2", "late:2"}));
  Mediator::DeleteSubscriber(MediatorCallback<T>(&after, &Listener::On<T>));
  Mediator::DeleteSubscriber(MediatorCallback<T>(&late, &Listener::On<T>));
  EXPECT_FALSE(Mediator::HasEntry<T>());
}

// Stands between two listeners in the test below, so that the calls before and after the failure
// can be told apart.
struct Thrower {
  void On(const std::shared_ptr<Command<9>>& /*command*/) { throw std::runtime_error("refused"); }
};

TEST(Mediator, ASubscriberThatThrowsEndsThePublication) {
  using T = Command<9>;
  std::vector<std::string> journal;
  Listener first{"first", &journal};
  Listener last{"last", &journal};
  Thrower thrower;
  Mediator::Subscribe(MediatorCallback<T>(&first, &Listener::On<T>));
  Mediator::Subscribe(MediatorCallback<T>(&thrower, &Thrower::On));
  Mediator::Subscribe(MediatorCallback<T>(&last, &Listener::On<T>));
  // The exception reaches the publisher unchanged. Subscribers earlier in the list have already
  // run, and later ones are not called for this command.
  EXPECT_THROW(Mediator::Publish<T>(Make<9>("x")), std::runtime_error);
  EXPECT_EQ(journal, std::vector<std::string>{"first:x"});
  // The bus itself is unchanged by the failure.
  EXPECT_EQ(Mediator::SubscriberCount<T>(), 3u);
  Mediator::DeleteSubscriber(MediatorCallback<T>(&first, &Listener::On<T>));
  Mediator::DeleteSubscriber(MediatorCallback<T>(&thrower, &Thrower::On));
  Mediator::DeleteSubscriber(MediatorCallback<T>(&last, &Listener::On<T>));
}

// Counts calls of the free function below, which has no object to hold a count. The test sets it
// back to zero, so it also works when repeated in one process.
int g_markerCalls = 0;
void OnAnyCommand(const std::shared_ptr<ICommand>& /*command*/) { ++g_markerCalls; }

// Subscribes under three related types, the marker, the base and the derived one, and publishes a
// single object as each in turn. The template argument picks the list; neither the object's real
// type nor inheritance plays a part.
TEST(Mediator, KeysOnTheTypeGivenAtTheCall) {
  using Base = Command<10>;
  using Derived = DerivedCommand<10>;
  std::vector<std::string> journal;
  Listener base{"base", &journal};
  Listener derived{"derived", &journal};
  g_markerCalls = 0;
  Mediator::Subscribe(MediatorCallback<Base>(&base, &Listener::On<Base>));
  Mediator::Subscribe<ICommand>(&OnAnyCommand);
  Mediator::Subscribe(MediatorCallback<Derived>(&derived, &Listener::On<Derived>));

  auto command = std::make_shared<Derived>();
  command->text = "d";
  Mediator::Publish<Derived>(command);
  // The base listener stays silent although the command is also a Base.
  EXPECT_EQ(journal, std::vector<std::string>{"derived:d"});
  journal.clear();
  // The same object published as its base type reaches only the base type's subscribers.
  Mediator::Publish<Base>(command);
  EXPECT_EQ(journal, std::vector<std::string>{"base:d"});
  // A subscriber of the marker interface hears only publications typed as the marker.
  EXPECT_EQ(g_markerCalls, 0);
  Mediator::Publish<ICommand>(command);
  EXPECT_EQ(g_markerCalls, 1);

  Mediator::DeleteSubscriber(MediatorCallback<Base>(&base, &Listener::On<Base>));
  // Each subscription must be deleted under the type it was made with, as the three lists are
  // separate.
  Mediator::DeleteSubscriber<ICommand>(&OnAnyCommand);
  Mediator::DeleteSubscriber(MediatorCallback<Derived>(&derived, &Listener::On<Derived>));
}

}  // namespace
