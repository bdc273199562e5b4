// Object pools over templates loaded from bundles built by tilehaven-pack: the queue and its
// maximum, shared pool names, clearing, "Show" of a Lua-bound copy, failures, the Lua surface.
#include <gtest/gtest.h>

#include "integration/behaviour/behaviour_fixture.h"
#include "platform/scene_object.h"
#include "pool/IReuseable.h"
#include "pool/ObjectPoolManager.h"

namespace {

using OrvoGameLuaFramework::test::BehaviourTemplate;
using tilehaven::SceneObject;
using tilehaven::Transform;
using Strings = std::vector<std::string>;

// Drives ObjectPoolManager through spawning, recycling and clearing, and checks both its tables
// and the scene tree. Named supplies minimal templates, which SetUp packs into bundles. A spawn
// takes a queued copy or makes one from the pool's template and records its asset names in
// obj_assets; UnSpawn uses that record to find the pool, then deactivates the copy and parks it
// under a holder at project/pool below the manager. Tests run a frame after destroying objects
// before they look at the handles.
std::string Named(const std::string& name) {
  return R"({"format": 1, "root": {"name": ")" + name + R"(", "children": [{"name": "Label"}]}})";
}

class PoolTest : public OrvoGameLuaFramework::test::BehaviourTest {
 protected:
  void SetUp() override {
    BehaviourTest::SetUp();
    // Pool names join bundle and asset with an underscore, so the last two templates both give
    // a_b_c.
    Pack("games", {{"ui/Item.json", Named("Item")}, {"a_b/c.json", Named("FromAB")}, {"a/b_c.json", Named("FromA")}});
  }

  static SceneObject* Spawn(std::int32_t max = 20, Transform* parent = nullptr) {
    return ObjectPoolManager::Spawn("games", "ui", "Item", parent, max);
  }
  // at() throws for an unknown project or pool, so a missing pool fails the test instead of being
  // created by the lookup.
  static SubPool& Pool(const std::string& project, const std::string& name) { return *ObjectPoolManager::pools.at(project).at(name); }
  static Transform* Holder(const std::string& path) { return ObjectPoolManager::Instance()->transform().Find(path); }

  Strings Messages(tilehaven::LogType type) const {
    Strings result;
    for (const auto& message : logged) {
      if (message.type == type) result.push_back(message.condition);
    }
    return result;
  }
};

TEST_F(PoolTest, AFullQueueDestroysTheRestAndSpawnsHandOutTheEarliestRecycledFirst) {
  SceneObject* a = Spawn(2);
  SceneObject* b = Spawn(2);
  SceneObject* c = Spawn(2);
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a != b && b != c && a != c);
  EXPECT_EQ(a->name(), "Item");
  EXPECT_TRUE(a->activeSelf());
  EXPECT_EQ(a->transform().parent(), nullptr) << "no parent: a root object";

  // Taken while c is alive; the raw pointer cannot be used to ask once the object is destroyed.
  tilehaven::Handle<SceneObject> third = c->handle();
  // With a maximum of 2, a and b fill the queue and c finds no room.
  for (SceneObject* copy : {a, b, c}) ObjectPoolManager::UnSpawn(copy);
  Frames(1);
  EXPECT_FALSE(third.alive()) << "the queue was full";
  ASSERT_EQ(Pool("games", "ui_Item").Views().size(), 2u);
  Transform* holder = Holder("games/ui_Item");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->localPosition, tilehaven::Vector3{});
  EXPECT_EQ(a->transform().parent(), holder);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_TRUE(ObjectPoolManager::Instance()->sceneObject().keptAcrossSceneChanges());
  EXPECT_EQ(ObjectPoolManager::Instance()->sceneObject().name(), "ObjectPoolManager");

  EXPECT_EQ(Spawn(2), a);
  EXPECT_EQ(Spawn(2), b);
  // The queue gave a and then b and is empty now, so this copy must be made anew.
  SceneObject* fresh = Spawn(2);
  EXPECT_TRUE(fresh != nullptr && fresh != a && fresh != b);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_EQ(a->transform().parent(), nullptr);
}

TEST_F(PoolTest, RecyclingTwiceOrRecyclingAForeignObjectDoesNothing) {
  SceneObject* copy = Spawn();
  ObjectPoolManager::UnSpawn(copy);
  // The copy is already queued. A second entry would let two later spawns hand out the same
  // object.
  ObjectPoolManager::UnSpawn(copy);
  EXPECT_EQ(Pool("games", "ui_Item").Views().size(), 1u);

  SceneObject& parent = SceneObject::Create("Parent");
  SceneObject& foreign = SceneObject::Create("Foreign", &parent.transform());
  ObjectPoolManager::UnSpawn(&foreign);
  ObjectPoolManager::UnSpawn(nullptr);
  EXPECT_EQ(foreign.transform().parent(), &parent.transform());
  EXPECT_TRUE(foreign.activeSelf());
  EXPECT_EQ(Pool("games", "ui_Item").Views().size(), 1u);
  // An object that the pools did not hand out has no record, so the lookup gives the empty info.
  EXPECT_TRUE(ObjectPoolManager::GetAssetInfoByObj(&foreign).IsEmpty());
  EXPECT_TRUE(logged.empty());
}

TEST_F(PoolTest, BundleAUnderscoreBWithAssetCAndBundleAWithAssetBUnderscoreCShareOnePool) {
  SceneObject* first = ObjectPoolManager::Spawn("games", "a_b", "c");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), "FromAB");
  ObjectPoolManager::UnSpawn(first);
  // The other spelling yields the same pool name, so the queued copy comes back although bundle a
  // has its own template b_c.
  EXPECT_EQ(ObjectPoolManager::Spawn("games", "a", "b_c"), first);
  SceneObject* made = ObjectPoolManager::Spawn("games", "a", "b_c");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name(), "FromAB") << "the first spawn supplied the template";
  EXPECT_EQ(ObjectPoolManager::pools.at("games").size(), 1u);
  EXPECT_EQ(ObjectPoolManager::GetAssetInfoByObj(made), (AssetInfo{"games", "a", "b_c"}));
  EXPECT_EQ(ObjectPoolManager::GetAssetInfoByObj(first).ToString(), "projectName:games bundleName:a assetName:b_c")
      << "recorded anew with the names of the spawn that handed it out";
}

TEST_F(PoolTest, ClearPoolEmptiesThePoolsAndLaterSpawnsBuildNewOnesUnderTheOldProjectHolder) {
  SceneObject* queued = Spawn();
  SceneObject* inUse = Spawn();
  ObjectPoolManager::UnSpawn(queued);
  // Handles are taken before clearing, since the queued copy and the pool's holder are destroyed
  // by it.
  tilehaven::Handle<SceneObject> queuedHandle = queued->handle();
  Transform* project = Holder("games");
  tilehaven::Handle<Transform> oldPool = Holder("games/ui_Item")->handle<Transform>();

  ObjectPoolManager::ClearPool("games");
  ObjectPoolManager::ClearPool("games");  // the project's entry stays: no warning
  Frames(1);
  EXPECT_FALSE(queuedHandle.alive());
  EXPECT_FALSE(oldPool.alive());
  EXPECT_EQ(Holder("games"), project);
  EXPECT_TRUE(ObjectPoolManager::pools.at("games").empty());
  EXPECT_TRUE(Messages(tilehaven::LogType::Warning).empty());

  // The copy in use was not touched; recycling it finds no pool.
  ObjectPoolManager::UnSpawn(inUse);
  // The copy's record still names ui_Item, but that pool is gone. UnSpawn logs an error and leaves
  // the copy active, in place and recorded, which lets it be recycled later.
  EXPECT_EQ(Messages(tilehaven::LogType::Error), Strings{"view:ui_Item 回收失败! 不存在改对象池中!"});
  EXPECT_TRUE(inUse->activeSelf());
  EXPECT_EQ(inUse->transform().parent(), nullptr);
  EXPECT_FALSE(ObjectPoolManager::GetAssetInfoByObj(inUse).IsEmpty());

  // A new pool of the same name reloads the template under the same project holder; the old
  // copy then joins it.
  SceneObject* again = Spawn();
  ASSERT_NE(again, nullptr);
  Transform* newPool = Holder("games/ui_Item");
  ASSERT_NE(newPool, nullptr);
  EXPECT_EQ(newPool->parent(), project);
  ObjectPoolManager::UnSpawn(inUse);
  EXPECT_EQ(inUse->transform().parent(), newPool);

  logged.clear();
  ObjectPoolManager::ClearPool("nothing");
  ObjectPoolManager::ClearPool("games", "ui_Nothing");
  ObjectPoolManager::ClearPool("games", "ui_Item");
  // The third call finds its pool and stays silent, so three calls give two warnings.
  EXPECT_EQ(Messages(tilehaven::LogType::Warning),
            (Strings{"对象池:nothing 不存在 或 已被清空!", "games:ui_Nothing 未查询到 或 已被清空!"}));
  EXPECT_EQ(ObjectPoolManager::pools.at("games").count("ui_Item"), 0u);
}

TEST_F(PoolTest, AMaximumOfZeroIsAnErrorThatLeavesTheHolderAndSpawnsNothing) {
  try {
    Spawn(0);
    // Reached only if Spawn returned without throwing.
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "pool_max_count is zero!");
  }
  // The holder is made before the maximum is checked and stays behind; the pool is not entered in
  // the table.
  EXPECT_NE(Holder("games/ui_Item"), nullptr);
  EXPECT_EQ(ObjectPoolManager::pools.at("games").count("ui_Item"), 0u);
  EXPECT_TRUE(ObjectPoolManager::obj_assets.empty());

  // A negative maximum keeps nothing; the maximum of the first spawn stays with the pool.
  SceneObject* copy = Spawn(-1);
  ASSERT_NE(copy, nullptr);
  // The pool exists by now, so this 5 has no effect on its maximum.
  Spawn(5);
  EXPECT_EQ(Pool("games", "ui_Item").maxCount(), -1);
  tilehaven::Handle<SceneObject> handle = copy->handle();
  ObjectPoolManager::UnSpawn(copy);
  Frames(1);
  EXPECT_FALSE(handle.alive());
}

TEST_F(PoolTest, ATemplateThatDoesNotLoadGivesNoneAndRecordsNothing) {
  EXPECT_EQ(ObjectPoolManager::Spawn("games", "ui", "Nothing"), nullptr);
  EXPECT_EQ(ObjectPoolManager::Spawn("nowhere", "ui", "Item"), nullptr);
  EXPECT_TRUE(ObjectPoolManager::obj_assets.empty());
  EXPECT_EQ(ObjectPoolManager::pools.at("games").count("ui_Nothing"), 1u) << "the pool is made, without a template";
}

TEST_F(PoolTest, ASecondManagerIsAnErrorOfItsWakeUp) {
  ObjectPoolManager* manager = ObjectPoolManager::Instance();
  EXPECT_EQ(ObjectPoolManager::Instance(), manager);
  // The component wakes up as it is added. Its exception ends up in the log, not in this call, and
  // the first manager stays the instance.
  SceneObject::Create("Another").AddComponent<ObjectPoolManager>();
  ASSERT_EQ(Exceptions().size(), 1u);
  EXPECT_EQ(Exceptions()[0].condition, "检测到场景中有多个 ObjectPoolManager!");
  EXPECT_EQ(ObjectPoolManager::Instance(), manager);
}

struct ReuseProbe : tilehaven::Component, IReuseable {
  // Must be set before the copy is next recycled or spawned, as both callbacks write through it;
  // the strings belong to the test.
  Strings* events = nullptr;
  void OnSpawn() override {
    Transform* parent = transform().parent();
    events->push_back("spawn under " + (parent != nullptr ? parent->name() : std::string("none")));
  }
  void OnUnSpawn() override { events->push_back(std::string("unspawn ") + (sceneObject().activeSelf() ? "active" : "inactive")); }
};

TEST_F(PoolTest, AnIReuseableComponentIsToldBeforeReparentingAndAfterQueueing) {
  SceneObject& target = SceneObject::Create("Target");
  SceneObject* copy = Spawn(20, &target.transform());
  Strings events;
  copy->AddComponent<ReuseProbe>().events = &events;
  ObjectPoolManager::UnSpawn(copy);
  EXPECT_EQ(Spawn(20, &target.transform()), copy);
  // The copy is already inactive when told of its recycling, and still under the pool's holder
  // when told of the spawn; Target becomes its parent afterwards. The first spawn is absent
  // because the probe was added after it.
  EXPECT_EQ(events, (Strings{"unspawn inactive", "spawn under ui_Item"}));
  EXPECT_EQ(copy->transform().parent(), &target.transform());
}

TEST_F(PoolTest, EntriesOfCopiesDestroyedByOtherCodeAreDroppedAsTheMapGrows) {
  std::vector<SceneObject*> lost;
  for (int i = 0; i < 300; ++i) lost.push_back(Spawn());
  // Destroyed without UnSpawn, so the pools are not told about it.
  for (SceneObject* copy : lost) tilehaven::Destroy(*copy);
  Frames(1);
  std::vector<tilehaven::Handle<SceneObject>> kept;
  for (int i = 0; i < 300; ++i) kept.push_back(Spawn()->handle());
  // Without a sweep the map would hold 600 records.
  EXPECT_EQ(ObjectPoolManager::obj_assets.size(), 300u) << "the destroyed copies were swept out";
  for (const auto& [object, info] : ObjectPoolManager::obj_assets) EXPECT_FALSE(object.expired());
}

TEST_F(PoolTest, AQueuedCopyWhoseTableHasShowIsRevealedByLuaNotActivated) {
  Start("",
        {{"Shown", R"(
              local cls = Recorder({'Awake', 'OnEnable'})
              function cls:Show() calls[#calls + 1] = self.gameObject.name .. ':Show ' .. tostring(self.gameObject.activeSelf) end
              return cls)"},
         {"Plain", "return Recorder({'OnEnable'})"}},
        {{"Shown", BehaviourTemplate("Shown", "Shown")},
         {"Plain", BehaviourTemplate("Plain", "Plain")},
         {"Hidden", R"({"format": 1, "root": {"name": "Hidden", "active": false}})"}});
  SceneObject* shown = ObjectPoolManager::Spawn("OrvoGameLuaFramework", "ui", "Shown");
  EXPECT_TRUE(shown->activeSelf()) << "a new copy has the template's active state";
  ObjectPoolManager::UnSpawn(shown);
  // Forgets the calls of the first spawn, so that only those of the second remain.
  ClearCalls();
  EXPECT_EQ(ObjectPoolManager::Spawn("OrvoGameLuaFramework", "ui", "Shown"), shown);
  // This Show merely records its call. The copy therefore stays inactive, which proves that the
  // pool left activation to Lua.
  EXPECT_FALSE(shown->activeSelf());
  EXPECT_EQ(Calls(), Strings{"Shown:Show false"});

  SceneObject* plain = ObjectPoolManager::Spawn("OrvoGameLuaFramework", "ui", "Plain");
  ObjectPoolManager::UnSpawn(plain);
  ClearCalls();
  ObjectPoolManager::Spawn("OrvoGameLuaFramework", "ui", "Plain");
  EXPECT_TRUE(plain->activeSelf()) << "no Show: the pool activates it";
  EXPECT_EQ(Calls(), Strings{"Plain:OnEnable"});

  SceneObject* hidden = ObjectPoolManager::Spawn("OrvoGameLuaFramework", "ui", "Hidden");
  ASSERT_NE(hidden, nullptr);
  // A new copy is not activated by the pool; it keeps the inactive state of its template.
  EXPECT_FALSE(hidden->activeSelf());
}

TEST_F(PoolTest, LuaReachesThePoolsThroughTheManagerWithTheDefaultsOfSpawn) {
  // errorOf strips the leading chunk name and line from the message; the outer parentheses drop
  // gsub's second result, the number of replacements.
  Start(R"(
    function errorOf(f, ...)
      local ok, e = pcall(f, ...)
      return ok and '(no error)' or (tostring(e):gsub('^[^:]*:%d+: ', ''))
    end
    function Main() end
  )",
        {}, {});
  // child is the only queued copy when 'again' runs, since root was not recycled. The zero case
  // uses a name that has no pool yet, because an existing pool keeps the maximum of its first
  // spawn.
  State().DoString(R"(
    local m = ObjectPoolManager.Instance
    check('one manager', m, ObjectPoolManager.Instance)
    check('pool name', m:PoolName('a_b', 'c'), 'a_b_c')
    local root = m:Spawn('games', 'ui', 'Item')
    check('three names: no parent', root.transform.parent, nil)
    local parent = Engine.SceneObject.New('Parent')
    local child = m:Spawn('games', 'ui', 'Item', parent.transform)
    check('fourth: the parent', child.transform.parent, parent.transform)
    m:UnSpawn(child)
    check('recycled', child.activeSelf, false)
    check('again', m:Spawn('games', 'ui', 'Item'), child)
    check('zero', errorOf(m.Spawn, m, 'games', 'a', 'b_c', nil, 0), 'pool_max_count is zero!')
    check('bad arguments', errorOf(m.Spawn, m, 'games'), 'invalid arguments to method: ObjectPoolManager.Spawn')
  )");
  EXPECT_EQ(Pool("games", "ui_Item").maxCount(), 20);
  // The pool is cleared before its project; both entries still exist when asked for, so no warning
  // is due.
  State().DoString("ObjectPoolManager.Instance:ClearPool('games', 'ui_Item') ObjectPoolManager.Instance:ClearPool('games')");
  EXPECT_EQ(Failures(), Strings{});
  EXPECT_EQ(ObjectPoolManager::pools.at("games").size(), 0u);
  EXPECT_TRUE(Messages(tilehaven::LogType::Warning).empty());
}

TEST_F(PoolTest, AssetInfoComparesAndHashesItsThreeTexts) {
  AssetInfo one{"p", "b", "a"};
  EXPECT_EQ(one, (AssetInfo{"p", "b", "a"}));
  EXPECT_NE(one, (AssetInfo{"p", "b", "A"}));
  // Equal infos must hash alike, or an unordered container would miss them.
  EXPECT_EQ(std::hash<AssetInfo>()(one), std::hash<AssetInfo>()(AssetInfo{"p", "b", "a"}));
  EXPECT_TRUE(AssetInfo::Empty.IsEmpty());
  EXPECT_TRUE((AssetInfo{"", "", ""}).IsEmpty());
  // One non-empty text is enough to make the info count as filled.
  EXPECT_FALSE((AssetInfo{"", "", "a"}).IsEmpty());
  EXPECT_EQ(AssetInfo::Empty.ToString(), "projectName: bundleName: assetName:");
}

}  // namespace
