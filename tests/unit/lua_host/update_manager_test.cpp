// UpdateManager: pass order, the keyed maps, changes during a pass and the failure rules.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lua_fixture.h"
#include "lua_host/UpdateManager.h"
#include "lua_host/binding/class_builder.h"

namespace tilehaven {
namespace {

// Steps the engine frame by frame and checks which update callbacks ran, in what order and after
// which failures. Host callbacks and Lua functions write to the same journal vector, the Lua side
// through a Journal.Write function bound in SetUp, so one string shows their relative order. A
// test registers callbacks, calls Frames and compares Journal().
class UpdateManagerTest : public test::ShellLuaTest {
 protected:
  void SetUp() override {
    ShellLuaTest::SetUp();
    host->AddComponent<UpdateManager>();
    // An empty local type that only gives the binding template something to attach the static
    // function to.
    struct JournalTag {};
    lua::Class<JournalTag>(lua->state(), "Journal").Static("Write", [this](const std::string& entry) { journal.push_back(entry); });
  }
  std::string Journal() {
    std::string joined;
    for (const auto& entry : journal) joined += (joined.empty() ? "" : " ") + entry;
    // Emptied on each read, so a second call reports only what ran since the first.
    journal.clear();
    return joined;
  }
  std::vector<std::string> journal;
};

TEST_F(UpdateManagerTest, HostCallbacksRunFirstThenLuaFunctionsInRegistrationOrder) {
  // The host callback lists and the Lua maps are static members of UpdateManager, so tests reach
  // them without the component.
  UpdateManager::onUpdate.Add([this] { journal.push_back("host"); });
  Run(R"(
    local function a(self) Journal.Write('a:' .. self.name) end
    local function b(self) Journal.Write('b:' .. tostring(self)) end
    UpdateManager.RegisterUpdate(a, {name = 'first'})
    UpdateManager.RegisterUpdate(b, nil)
    UpdateManager.RegisterUpdate(a, {name = 'second'})
    UpdateManager.RegisterLateUpdate(a, {name = 'late'})
  )");
  Frames(1);
  // The second registration of a changes neither its place nor its table, so "second" never
  // appears. The late map is separate and accepts the same function again.
  EXPECT_EQ(Journal(), "host a:first b:nil a:late") << "one entry per function per pass, with its first table";
}

TEST_F(UpdateManagerTest, FixedStepFunctionsRunOncePerFixedStep) {
  Run("fixed = 0; UpdateManager.RegisterFixedUpdate(function() fixed = fixed + 1 end, nil)");
  Frames(30);
  EXPECT_EQ(lua->Get<int>("fixed"), static_cast<int>(engine->time().fixedStepCount));
  // 50 steps in 30 frames means some frames run more than one step, so a function called once per
  // frame would count only 30.
  EXPECT_EQ(engine->time().fixedStepCount, 50u);
}

TEST_F(UpdateManagerTest, RemovalDuringAPassTakesEffectAtOnceAndRegistrationsWaitForTheNextPass) {
  Run(R"(
    function late() Journal.Write('late') end
    function second() Journal.Write('second') end
    function first()
      Journal.Write('first')
      UpdateManager.RemoveUpdate(second)
      UpdateManager.RemoveUpdate(first)
      UpdateManager.RegisterUpdate(late, nil)
    end
    UpdateManager.RegisterUpdate(first, nil)
    UpdateManager.RegisterUpdate(second, nil)
  )");
  Frames(1);
  // second is removed before its turn and is skipped in this same pass; first may remove itself
  // while it is running.
  EXPECT_EQ(Journal(), "first");
  Frames(1);
  EXPECT_EQ(Journal(), "late");
  // Only late remains, since both removals were final.
  EXPECT_EQ(UpdateManager::updates.size(), 1u);
  // Covers a repeated removal and a function that was never registered.
  Run("UpdateManager.RemoveUpdate(late); UpdateManager.RemoveUpdate(late); UpdateManager.RemoveUpdate(print)");
  EXPECT_TRUE(UpdateManager::updates.empty()) << "removing what is not registered changes nothing";
}

TEST_F(UpdateManagerTest, ALuaErrorEndsThePassOnlyAndTheNextPassStartsAgain) {
  Run(R"(
    UpdateManager.RegisterUpdate(function() Journal.Write('a') end, nil)
    UpdateManager.RegisterUpdate(function() error('tile missing') end, nil)
    UpdateManager.RegisterUpdate(function() Journal.Write('c') end, nil)
    UpdateManager.RegisterLateUpdate(function() Journal.Write('late') end, nil)
  )");
  Frames(2);
  // The failing function stays registered, so the second frame repeats the first exactly and adds
  // a second exception.
  EXPECT_EQ(Journal(), "a late a late") << "c is skipped in both frames; the late pass still runs";
  ASSERT_EQ(Exceptions().size(), 2u);
  EXPECT_NE(Exceptions()[0].condition.find("test:3: tile missing\nstack traceback:"), std::string::npos) << Exceptions()[0].condition;
  EXPECT_NE(Exceptions()[0].stackTrace.find("UpdateManager.Update"), std::string::npos);
}

TEST_F(UpdateManagerTest, AHostCallbackThatThrowsSkipsTheRestOfThePass) {
  UpdateManager::onUpdate.Add([] { throw std::runtime_error("behaviour failed"); });
  UpdateManager::onUpdate.Add([this] { journal.push_back("host 2"); });
  Run("UpdateManager.RegisterUpdate(function() Journal.Write('lua') end, nil)");
  Frames(1);
  // Neither the second host callback nor the Lua function ran: the exception ends the host list
  // and the Lua part behind it.
  EXPECT_EQ(Journal(), "");
  ASSERT_EQ(Exceptions().size(), 1u);
  EXPECT_EQ(Exceptions()[0].condition, "behaviour failed");
}

TEST_F(UpdateManagerTest, LuaReadsAndReplacesTheHostCallbackLists) {
  UpdateManager::onUpdate.Add([this] { journal.push_back("host"); });
  Run(R"(
    saved = UpdateManager.onUpdate
    UpdateManager.onUpdate = function() Journal.Write('lua list') end
  )");
  Frames(1);
  EXPECT_EQ(Journal(), "lua list") << "assigning replaces the list as a whole";
  // saved still holds the earlier callbacks although the property was replaced, so the list it
  // holds does not follow the assignment.
  Run("saved()");
  EXPECT_EQ(Journal(), "host") << "the list read from Lua is callable";
  Run("UpdateManager.onUpdate = saved");
  Frames(1);
  EXPECT_EQ(Journal(), "host") << "assigning it back restores the host callbacks";
  Run("UpdateManager.onUpdate = nil; empty = UpdateManager.onUpdate");
  EXPECT_TRUE(UpdateManager::onUpdate.empty());
  // An empty list is read as nil, so a script can test for callbacks with a plain comparison.
  EXPECT_TRUE(Eval<bool>("empty == nil"));
}

TEST_F(UpdateManagerTest, AListWhoseFinalizerAScriptCalledIsNoLongerAList) {
  UpdateManager::onUpdate.Add([this] { journal.push_back("host"); });
  Run(R"(
    list = UpdateManager.onUpdate
    getmetatable(list).__gc(list)
  )");
  // Only the fact that the call fails is checked here, not the wording.
  EXPECT_NE(ErrorOf("list()"), "(no error)");
  EXPECT_EQ(ErrorOf("UpdateManager.onUpdate = list"),
            "bad value for property 'onUpdate' of UpdateManager (function, callback list or nil expected, got userdata)");
  // Finalizing twice must not release the list twice.
  lua.reset();  // the collector finalizes it again
  // The static list is independent of the userdata the script finalized.
  EXPECT_EQ(UpdateManager::onUpdate.size(), 1u);
}

TEST_F(UpdateManagerTest, HostCallbacksAreRemovedByTheirKeyMostRecentFirst) {
  int owner = 0;
  UpdateManager::onUpdate.Add([this] { journal.push_back("one"); }, &owner, 1);
  UpdateManager::onUpdate.Add([this] { journal.push_back("other"); }, &owner, 2);
  UpdateManager::onUpdate.Add([this] { journal.push_back("two"); }, &owner, 1);
  // Two callbacks share the key (&owner, 1); the later one, "two", goes and "one" stays. The
  // address serves only as part of the key.
  EXPECT_TRUE(UpdateManager::onUpdate.Remove(&owner, 1));
  Frames(1);
  EXPECT_EQ(Journal(), "one other");
  EXPECT_FALSE(UpdateManager::onUpdate.Remove(&owner, 3));
}

TEST_F(UpdateManagerTest, RegisteringWithoutAFunctionIsAnError) {
  EXPECT_EQ(ErrorOf("UpdateManager.RegisterUpdate(nil, {})"), "UpdateManager.RegisterUpdate: func must be a Lua function, got nil");
  // The table argument must be written out even when it is nil, as the other tests do.
  EXPECT_EQ(ErrorOf("UpdateManager.RegisterUpdate(print)"), "no overload for method takes '1' arguments");
}

}  // namespace
}  // namespace tilehaven
