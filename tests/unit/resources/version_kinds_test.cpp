// Version-query kinds: the registry, registration through the three forms, instances, and the
// version request over them (no server: LOCAL mode and plain queries).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/engine.h"
#include "platform/scene_manager.h"
#include "platform/scene_object.h"
#include "resources/GetProjectVersionDefault.h"
#include "resources/ObjectKind.h"
#include "resources/OrvoABTools.h"
#include "resources/requests/GetProjectVersionRequest.h"
#include "support/resource_manager_fixture.h"
#include "test_queries.h"

namespace OrvoABManager {
namespace {

using checktest::ScriptedQuery;

// "Games" has a profile of its own with updateModel 1, under which LocalModeNeedsNoVersion gets
// its answer without the query being asked. No profile names "Hall", and its requests do reach the
// query, so the choice of project name decides which path a test takes.
constexpr const char* kUpdateSettings = R"({"profiles": [
  {"name": "Default", "url": "http://127.0.0.1:1", "updateModel": 0, "useDefaultGetProjectVersion": false},
  {"name": "games", "ProjectName": "Games", "updateModel": 1}]})";

// Turns a throwing call into its message so that a test can compare the text. A call that does not
// throw gives "(no exception)", which matches none of the expected texts and so fails the
// comparison; anything not derived from std::exception passes through.
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no exception)";
}

// Writes the settings before the test body but leaves Initialize() to each test, because some
// tests check what happens before it is called.
class VersionKindsTest : public test::ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    // The script is static and shared by every ScriptedQuery, so its counters and planned answers
    // would carry over from the previous test. Checks such as created == 1 count from this reset.
    ScriptedQuery::script() = {};
    WriteSettings(kUpdateSettings);
  }
};

TEST_F(VersionKindsTest, KindQueriesAnswerFromTheRegistry) {
  const ObjectKind& component = ObjectKind::ComponentBase();
  const ObjectKind& query = ObjectKind::VersionQueryInterface();
  const ObjectKind& builtIn = ObjectKind::Of<GetProjectVersionDefault>();
  const ObjectKind& plain = ObjectKind::Of<ScriptedQuery>();
  // The second template argument names the base kind; C++ inheritance alone is not visible to the
  // registry. The base and interface checks on `derived` below rest on it.
  const ObjectKind& derived = ObjectKind::Of<checktest::DerivedQuery, ScriptedQuery>();
  const ObjectKind& notAQuery = ObjectKind::Of<checktest::NotAQuery>();

  EXPECT_EQ(builtIn.fullName(), "OrvoABManager.GetProjectVersionDefault");
  EXPECT_EQ(plain.fullName(), "checktest.ScriptedQuery");
  // Each kind is a single object, so kinds are compared by address: the lookup by name has to give
  // the very object that Of<>() returned.
  EXPECT_EQ(ObjectKind::Find("checktest.ScriptedQuery"), &plain);
  EXPECT_EQ(&ObjectKind::Of<IGetProjectVersion>(), &query);

  EXPECT_TRUE(OrvoABTools::IsBaseByClass(builtIn, component));
  EXPECT_TRUE(OrvoABTools::IsBaseByClass(notAQuery, component));
  // A class counts as its own base, whereas an interface does not count as implementing itself, as
  // the checks on `query` below show.
  EXPECT_TRUE(OrvoABTools::IsBaseByClass(plain, plain));
  EXPECT_TRUE(OrvoABTools::IsBaseByClass(derived, plain));
  EXPECT_FALSE(OrvoABTools::IsBaseByClass(plain, derived));
  EXPECT_FALSE(OrvoABTools::IsBaseByClass(plain, component));

  EXPECT_TRUE(OrvoABTools::IsImpInterface(builtIn, query));
  EXPECT_TRUE(OrvoABTools::IsImpInterface(derived, query)) << "interfaces are inherited";
  EXPECT_FALSE(OrvoABTools::IsImpInterface(notAQuery, query));
  EXPECT_FALSE(OrvoABTools::IsImpInterface(query, query)) << "an interface does not implement itself";
  EXPECT_FALSE(OrvoABTools::IsImpInterface(derived, plain)) << "a class is no interface";

  EXPECT_TRUE(builtIn.isComponent());
  EXPECT_FALSE(plain.isComponent());
  // This name was taken when Of<ScriptedQuery>() ran above. A second kind under it would make
  // Find() ambiguous, so registering throws.
  ObjectKind::Description taken;
  taken.fullName = "checktest.ScriptedQuery";
  EXPECT_THROW(ObjectKind::Register(taken), std::invalid_argument);
  // The name is new here, so the refusal comes from the description itself: it supplies
  // addComponent without being described as a component kind.
  ObjectKind::Description plainAdded;
  plainAdded.fullName = "checktest.PlainAdded";
  plainAdded.addComponent = [](tilehaven::SceneObject& object) -> IGetProjectVersion& {
    return object.AddComponent<GetProjectVersionDefault>();
  };
  EXPECT_THROW(ObjectKind::Register(plainAdded), std::invalid_argument) << "only component kinds are added to objects";
}

// Every refused form is tried before Initialize(), and none may leave a trace: no "Initialize" key
// in the cache and, once the manager is initialized, no registered kind.
TEST_F(VersionKindsTest, RegistrationRefusesWhatCannotServe) {
  EXPECT_EQ(MessageOf([] { AssetBundleManager::SetGetProjectVersion(ObjectKind::Of<checktest::NotAQuery>()); }),
            "类型必须实现 IGetProjectVersion 接口!");
  // The interface's own kind gets the same text as an unrelated class, in line with
  // IsImpInterface(query, query) being false.
  EXPECT_EQ(MessageOf([] { AssetBundleManager::SetGetProjectVersion(ObjectKind::VersionQueryInterface()); }),
            "类型必须实现 IGetProjectVersion 接口!");
  // The cast gives the null pointer the interface type, which selects the instance form of the
  // call rather than the form taking a kind.
  EXPECT_EQ(MessageOf([] { AssetBundleManager::SetGetProjectVersion(static_cast<const IGetProjectVersion*>(nullptr)); }),
            "getProjectVersion is null!");
  // Only the kind's name is looked for in the message, so the rest of its wording may change
  // without breaking this test.
  EXPECT_NE(MessageOf([] {
              AssetBundleManager::SetGetProjectVersion(ObjectKind::Of<checktest::AbstractQuery>());
            }).find("checktest.AbstractQuery"),
            std::string::npos);
  EXPECT_EQ(AssetBundleManager::async_cache.count("Initialize"), 0u) << "a refused registration starts nothing";
  Initialize();
  EXPECT_EQ(AssetBundleManager::getProjectVersion(), nullptr);
}

// The order of the three calls matters. Through the interface pointer the class is still unknown
// and the call throws; the concrete pointer then registers its kind; after that the same interface
// pointer is recognised. Nothing may register InstanceOnlyQuery earlier in the process, or the
// first check fails.
TEST_F(VersionKindsTest, InstanceFormRegistersTheInstancesKind) {
  Initialize();
  checktest::InstanceOnlyQuery instance;
  const IGetProjectVersion* asInterface = &instance;
  EXPECT_NE(MessageOf([&] { AssetBundleManager::SetGetProjectVersion(asInterface); }).find("checktest.InstanceOnlyQuery"),
            std::string::npos)
      << "a class never registered cannot be told from its interface";
  AssetBundleManager::SetGetProjectVersion(&instance);
  EXPECT_EQ(AssetBundleManager::getProjectVersion(), &ObjectKind::Of<checktest::InstanceOnlyQuery>());
  AssetBundleManager::SetGetProjectVersion(asInterface);
  EXPECT_EQ(AssetBundleManager::getProjectVersion(), &ObjectKind::Of<checktest::InstanceOnlyQuery>());
  // The one creation counted is the local `instance` above. A copy, or a new object made from the
  // kind during registration, would raise the number.
  EXPECT_EQ(ScriptedQuery::script().created, 1) << "the instance itself is not kept or copied";
}

// For a component kind each instance gets a scene object of its own, named after the kind's full
// name and kept across scene changes. Releasing one must therefore destroy its object and leave
// the other instance alone.
TEST_F(VersionKindsTest, ComponentInstancesLiveOnTheirOwnPersistentObjects) {
  Initialize();
  EXPECT_EQ(AssetBundleManager::CreateProjectVersionInstance(), nullptr) << "nothing registered";
  AssetBundleManager::SetGetProjectVersion<GetProjectVersionDefault>();
  auto first = AssetBundleManager::CreateProjectVersionInstance();
  auto second = AssetBundleManager::CreateProjectVersionInstance();
  auto* component = dynamic_cast<GetProjectVersionDefault*>(first.get());
  ASSERT_NE(component, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(component->sceneObject().name(), "OrvoABManager.GetProjectVersionDefault");
  EXPECT_TRUE(component->sceneObject().keptAcrossSceneChanges());
  EXPECT_NE(&component->sceneObject(), &dynamic_cast<GetProjectVersionDefault*>(second.get())->sceneObject());

  AssetBundleManager::ReleaseProjectVersionInstance(first);
  Frames(1);
  EXPECT_TRUE(component->gone()) << "released: its object is destroyed";
  EXPECT_EQ(engine->objects().size(), 2u) << "CoroutineStarter and the second query's object remain";
  AssetBundleManager::ReleaseProjectVersionInstance(first);  // twice is harmless

  // Registering again replaces the kind for later instances only. The second component query, made
  // under the old kind, keeps its object, which is why the count is still 2 at the end.
  AssetBundleManager::SetGetProjectVersion<ScriptedQuery>();
  auto plain = AssetBundleManager::CreateProjectVersionInstance();
  EXPECT_NE(dynamic_cast<ScriptedQuery*>(plain.get()), nullptr);
  AssetBundleManager::ReleaseProjectVersionInstance(plain);
  AssetBundleManager::ReleaseProjectVersionInstance(nullptr);
  EXPECT_EQ(engine->objects().size(), 2u) << "a plain kind makes no object";
}

// Walks one request path through its outcomes: not initialized, no query registered, an immediate
// answer, a slow answer and a failure. Initialization is checked before the query, so the first
// message concerns the manager although both are absent.
TEST_F(VersionKindsTest, VersionRequestOverAPlainQuery) {
  EXPECT_EQ(MessageOf([] { AssetBundleManager::GetProjectVersion("Hall"); }),
            "AssetBundleManager 没有初始化!请调用 AssetBundleManager.InitializeAsync() 进行初始化!");
  Initialize();
  EXPECT_EQ(MessageOf([] { AssetBundleManager::GetProjectVersion("Hall"); }), " 接口 IGetProjectVersion is null！请设置后重试! ");
  EXPECT_TRUE(AssetBundleManager::async_cache.empty()) << "a failed call takes no key";

  AssetBundleManager::SetGetProjectVersion<ScriptedQuery>();
  // The request takes its first step inside the call, so it can be done before any frame has run.
  auto atOnce = AssetBundleManager::GetProjectVersion("Hall");
  EXPECT_TRUE(atOnce->isDone()) << "a query that answers at once answers within the first step";
  EXPECT_EQ(atOnce->version, "7");
  EXPECT_EQ(atOnce->error(), "");
  EXPECT_FLOAT_EQ(atOnce->progress(), 0.0f) << "marked completed, progress untouched";
  EXPECT_EQ(ScriptedQuery::script().askedFor, "Hall");
  EXPECT_EQ(ScriptedQuery::script().destroyed, 1) << "released when done";

  // With three polls to wait for, the request is still running after two frames and done after the
  // third.
  ScriptedQuery::script().pollsBeforeDone = 3;
  auto slow = AssetBundleManager::GetProjectVersion("Hall");
  // A call for a project whose request is still running returns that same request. The total of
  // two instances is one for `atOnce` and one shared by `slow` and `same`.
  auto same = AssetBundleManager::GetProjectVersion("Hall");
  EXPECT_EQ(slow, same);
  EXPECT_EQ(ScriptedQuery::script().created, 2) << "one instance for the shared request";
  Frames(2);
  EXPECT_FALSE(slow->isDone());
  Frames(1);
  EXPECT_TRUE(slow->isDone());

  ScriptedQuery::script().failure = "version server down";
  // The finished request has given up its key, so this call starts a new one that sees the
  // scripted failure. Had the key stayed, the old successful request would come back.
  auto failing = AssetBundleManager::GetProjectVersion("Hall");
  ASSERT_TRUE(Finish(failing));
  EXPECT_EQ(failing->error(), "version server down");
  EXPECT_EQ(failing->version, "");
}

// In LOCAL mode the request ends inside the call, and the reason is reported as its error. A query
// instance is still made for it, so it has to be released and its scene object has to go.
TEST_F(VersionKindsTest, LocalModeNeedsNoVersion) {
  Initialize();
  AssetBundleManager::SetGetProjectVersion<GetProjectVersionDefault>();
  auto request = AssetBundleManager::GetProjectVersion("Games");
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "测试模式下使用内置资源,无需版本信息!");
  EXPECT_FLOAT_EQ(request->progress(), 0.0f);
  EXPECT_EQ(request->getProjectVersion, nullptr) << "released";
  Frames(1);
  EXPECT_EQ(engine->FindObject("OrvoABManager.GetProjectVersionDefault"), nullptr) << "its object is gone";

  // The plain query is used for the second half because its script counts the calls made to it.
  AssetBundleManager::SetGetProjectVersion<ScriptedQuery>();
  AssetBundleManager::GetProjectVersion("Games");
  EXPECT_EQ(ScriptedQuery::script().calls, 0) << "the query is not asked";
}

// The request's task runs before the query's in each pass, so a request that only polled in its
// own turn would notice the answer one frame late. The test requires both to be done in the same
// frame.
TEST_F(VersionKindsTest, AnAnswerOfTheQuerysOwnTaskIsSeenInTheFrameItCameIn) {
  Initialize();
  AssetBundleManager::SetGetProjectVersion<GetProjectVersionDefault>();
  AssetBundleManager::SetProjectUpdateUrl("http://127.0.0.1:9");  // refused: an answer with an error
  auto request = AssetBundleManager::GetProjectVersion("Hall");
  // The query is held here because the request drops its own pointer once it is done, and the loop
  // still has to ask the query.
  std::shared_ptr<IGetProjectVersion> query = request->getProjectVersion;
  // The query's task comes after the request's in the pass.
  for (int frame = 0; frame < 1000 && !query->isDone(); ++frame) Frames(1);
  ASSERT_TRUE(query->isDone());
  EXPECT_TRUE(request->isDone()) << "not a frame later";
  EXPECT_NE(request->error(), "");
}

// With its scene object destroyed, the query can no longer deliver an answer. The request has to
// end with an error instead of waiting on it for ever.
TEST_F(VersionKindsTest, DestroyedQueryObjectFailsTheRequest) {
  Initialize();
  AssetBundleManager::SetGetProjectVersion<GetProjectVersionDefault>();
  AssetBundleManager::SetProjectUpdateUrl("http://127.0.0.1:9");
  auto request = AssetBundleManager::GetProjectVersion("Hall");
  tilehaven::SceneObject* object = engine->FindObject("OrvoABManager.GetProjectVersionDefault");
  ASSERT_NE(object, nullptr);
  tilehaven::Destroy(*object);
  ASSERT_TRUE(Finish(request));
  EXPECT_NE(request->error(), "");
}

}  // namespace
}  // namespace OrvoABManager
