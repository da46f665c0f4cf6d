#pragma once

// The world's private records of colliders and bodies, with the Bullet objects behind them.
// Only the physics sources include this header; the public headers stay free of Bullet.

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/fixed_set_broadphase.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine::physics::detail {

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform PoseToBt(const Vec3& p, const Quat& q) { return btTransform(ToBt(q), ToBt(p)); }

struct BodyEntry;
struct ColliderEntry;

/// What every Bullet object points back to (its user pointer).
struct ObjectInfo {
  /// The body this object is, or nullptr for a standalone object (static collider or trigger).
  BodyEntry* body = nullptr;
  /// The collider a standalone object is.
  ColliderEntry* collider = nullptr;
  int layer = 0;
  bool trigger = false;
  /// Static or kinematic: two such objects never make contacts.
  bool fixed = true;
};

/// One running collider.
struct ColliderEntry {
  Collider* collider = nullptr;
  /// The rigid body it moves with; nullptr when static.
  BodyEntry* body = nullptr;
  /// The built shape (owned); nullptr when it could not be built (a mesh collider without mesh).
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleMesh> triangles;
  /// A standalone Bullet object: static colliders and triggers (also triggers on bodies).
  std::unique_ptr<btCollisionObject> object;
  ObjectInfo info;
  bool inWorld = false;
  /// The body link must be looked up again (added, re-parented, trigger flag changed...).
  bool linkDirty = true;
  /// The shape must be built again.
  bool shapeDirty = true;
  /// Hash of the transform chain this entry depends on, to notice moves cheaply.
  uint64_t chainHash = 0;
  /// Scale the shape was built with.
  Vec3 builtScale{1.0f};
  /// Pose relative to the body (members), or the world pose offset by the centre (static).
  btTransform local = btTransform::getIdentity();
  /// Layer of the collider's own object when last seen.
  int layer = 0;
  /// Index in the world's list.
  size_t index = 0;
  bool reportedMissingMesh = false;
  /// A trigger's leaf in the world's tree of triggers, while it is in the world.
  btDbvtNode* triggerLeaf = nullptr;
  /// The tree that leaf is in: the world's static triggers' or those riding on bodies.
  btDbvt* triggerLeafTree = nullptr;
  /// In the world's list of colliders to check at the next sync.
  bool moved = false;
  /// The trigger pass whose pairs this collider must have found again (it moved or changed
  /// before it); its older pairs are not carried over.
  uint64_t movedFor = 0;
};

/// One running rigid body.
struct BodyEntry {
  Rigidbody* rigidbody = nullptr;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  /// Shapes of removed members, kept until the next rebuild since Bullet may still point at them.
  std::vector<std::unique_ptr<btCollisionShape>> retired;
  std::vector<std::unique_ptr<btTriangleMesh>> retiredTriangles;
  /// Solid members in the body's shape and trigger members that ride along.
  std::vector<ColliderEntry*> solids;
  std::vector<ColliderEntry*> triggers;
  /// Compound child index to member, as of the last rebuild.
  std::vector<ColliderEntry*> childOrder;
  ObjectInfo info;
  bool inWorld = false;
  /// Shape, kinematic flag or layer changed: rebuild and re-add before the next step.
  bool dirty = true;
  bool builtKinematic = false;
  uint64_t chainHash = 0;
  Vec3 builtScale{1.0f};
  /// The pose last written to (or read from) the transform.
  Vec3 writtenPosition{0.0f};
  Quat writtenRotation{1.0f, 0.0f, 0.0f, 0.0f};
  /// Linear velocity before the last step: the speed at which contacts of the step met.
  Vec3 velocityBeforeStep{0.0f};
  /// Whether Bullet had the body awake after the previous step.
  bool activeLastStep = true;
  bool hasMovePosition = false;
  bool hasMoveRotation = false;
  Vec3 movePosition{0.0f};
  Quat moveRotation{1.0f, 0.0f, 0.0f, 0.0f};
  size_t index = 0;
  /// In the world's list of bodies to check at the next sync.
  bool moved = false;
  /// Whether Bullet had the body awake when the last step began.
  bool activeBeforeStep = false;
  /// The trigger pass in which the body moved (awake before or after the step).
  uint64_t movedFor = 0;
};

/// An unordered pair of colliders by their handles.
struct ColliderPair {
  Handle a;
  Handle b;
  static uint64_t Key(Handle h) { return (uint64_t(h.index) << 32) | h.generation; }
  static ColliderPair Of(Handle x, Handle y) {
    return Key(x) < Key(y) ? ColliderPair{x, y} : ColliderPair{y, x};
  }
  friend bool operator<(const ColliderPair& l, const ColliderPair& r) {
    return Key(l.a) != Key(r.a) ? Key(l.a) < Key(r.a) : Key(l.b) < Key(r.b);
  }
  friend bool operator==(const ColliderPair& l, const ColliderPair& r) {
    return l.a == r.a && l.b == r.b;
  }
  bool Has(Handle h) const { return h == a || h == b; }
};

/// Decides which pairs of Bullet objects the dispatcher looks at: never triggers (they are
/// tested on their own after the step), never two static or kinematic objects, never two parts
/// of one body, and only layers that collide in the project's matrix.
class LayerFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

}  // namespace engine::physics::detail

namespace engine {

/// A contact or trigger event waiting for delivery after the step.
struct PendingPhysicsEvent {
  enum class Kind { TriggerEnter, TriggerExit, CollisionEnter };
  Kind kind;
  Ref<Collider> receiver;
  Ref<SceneObject> receiverBodyObject;
  Ref<Collider> other;
  Collision collision;
};

struct PhysicsWorld::Impl {
  Impl();
  ~Impl();

  /// Bullet's pools hold 4096 contact manifolds and 4096 pair algorithms by default, some 5 MB
  /// written through when the world is made (milliseconds of every start); a level keeps a few
  /// hundred at most, and past a pool's end Bullet takes memory from the heap, so the results
  /// are the same.
  static btDefaultCollisionConstructionInfo SmallPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 1024;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 1024;
    return info;
  }

  btDefaultCollisionConfiguration config{SmallPools()};
  // Bullet's dedicated sphere-box test, several times cheaper than its general convex one.
  btSphereBoxCollisionAlgorithm::CreateFunc sphereBox;
  btSphereBoxCollisionAlgorithm::CreateFunc boxSphere;
  btCollisionDispatcher dispatcher{&config};
  physics::detail::FixedSetBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  physics::detail::LayerFilter filter;

  std::vector<std::unique_ptr<physics::detail::ColliderEntry>> colliders;
  std::vector<std::unique_ptr<physics::detail::BodyEntry>> bodies;
  /// Every trigger collider, in no particular order.
  std::vector<physics::detail::ColliderEntry*> triggers;
  /// The bounds of the triggers in the world, apart from Bullet's broadphase: what moved looks
  /// for triggers here without meeting the ground and everything else that stands still.
  btDbvt triggerTree;
  /// The triggers riding on bodies, apart: they move every step, and their updates would reshape
  /// the tree of those that stand still.
  btDbvt ridingTriggerTree;
  /// The stack of a walk through one of the trees, kept to reuse its memory.
  btNodeStack nodeStack;
  /// Some link, shape or body needs work before the next step or query.
  bool structureDirty = false;
  /// Bodies moved in the last step and Bullet's bounds do not know yet.
  bool aabbsStale = false;
  float stepSeconds = 0.02f;
  Vec3 gravity{0.0f, -9.81f, 0.0f};

  /// Pairs that overlapped (triggers) or touched (contacts) after the last step, sorted.
  std::vector<physics::detail::ColliderPair> triggerPairs;
  std::vector<physics::detail::ColliderPair> contactPairs;
  std::vector<PendingPhysicsEvent> events;
  /// A touching contact point of the last step, by manifold and point; kept to reuse its memory.
  struct TouchRecord {
    physics::detail::ColliderPair pair;
    int manifold;
    int point;
  };
  std::vector<TouchRecord> touches;
  /// One collider of an object near a trigger, with its shape and pose; kept to reuse memory.
  struct TriggerPart {
    physics::detail::ColliderEntry* collider;
    const btCollisionShape* shape;
    btTransform pose;
  };
  std::vector<TriggerPart> parts;
  /// A trigger and an object whose bounds meet it, found from whichever of the two moved.
  std::vector<std::pair<physics::detail::ColliderEntry*, btCollisionObject*>> triggerCandidates;
  /// The bodies that moved in the step with their bounds, and the triggers whose bounds meet
  /// the bounds of them all; kept to reuse their memory.
  std::vector<std::pair<physics::detail::BodyEntry*, btDbvtVolume>> movedBodyBounds;
  std::vector<const btDbvtNode*> nearTriggers;
  /// This pass looks from every trigger (fewer than what moved): no pair is carried over.
  bool everyTrigger = false;
  /// The pass of trigger checks to come: colliders stamped with it moved before it.
  uint64_t triggerPass = 1;
  /// Colliders stamped with the coming pass (static ones and triggers query from themselves).
  std::vector<physics::detail::ColliderEntry*> stamped;
  /// The step's lists, kept to reuse their memory.
  std::vector<physics::detail::ColliderPair> pairsNow;
  std::vector<physics::detail::ColliderPair> pairsChanged;
  std::vector<physics::detail::ColliderEntry*> touching;
  std::vector<PendingPhysicsEvent> delivering;
  std::vector<Ref<Component>> receivers;

  /// What moved since the last sync. Transforms the change listener reported, by handle since
  /// they may be gone by the sync; the bodies and colliders found at and below them.
  std::vector<Handle> touched;
  std::vector<physics::detail::BodyEntry*> movedBodies;
  std::vector<physics::detail::ColliderEntry*> movedColliders;
  /// Check every body and collider at the next sync (a new world, or too many reports to keep).
  bool checkAll = true;
  /// Bodies and colliders by their transform, for the walk below a reported transform.
  struct Followers {
    std::vector<physics::detail::BodyEntry*> bodies;
    std::vector<physics::detail::ColliderEntry*> colliders;
  };
  std::unordered_map<const Transform*, Followers> followers;
  std::vector<Transform*> walk;
  /// Set while the world writes poses back: those moves need no sync.
  bool writingBack = false;

  // Sync (physics_world_sync.cpp; what moved in physics_world_moved.cpp).
  void Flush();
  void Listen();
  void StopListening();
  void Touched(Transform& transform);
  void CollectMoved();
  void Follow(physics::detail::ColliderEntry& entry);
  void Follow(physics::detail::BodyEntry& body);
  void Unfollow(physics::detail::ColliderEntry& entry);
  void Unfollow(physics::detail::BodyEntry& body);
  void MarkMoved(physics::detail::ColliderEntry& entry);
  void MarkMoved(physics::detail::BodyEntry& body);
  void Stamp(physics::detail::ColliderEntry& entry);
  void ForgetTrigger(physics::detail::ColliderEntry& entry);
  void PlaceTriggerLeaf(physics::detail::ColliderEntry& entry);
  void DropTriggerLeaf(physics::detail::ColliderEntry& entry);
  void CheckTransforms();
  void Relink(physics::detail::ColliderEntry& entry);
  void RebuildBody(physics::detail::BodyEntry& body);
  void RebuildStandalone(physics::detail::ColliderEntry& entry);
  void ApplySettings(physics::detail::BodyEntry& body);
  void ApplyMoves();
  void WriteBack();
  void PlaceTriggersOnBodies();
  void Teleport(physics::detail::BodyEntry& body, const Vec3& position, const Quat& rotation);
  void AddStandalone(physics::detail::ColliderEntry& entry);
  void RemoveStandalone(physics::detail::ColliderEntry& entry);
  void AddBodyToWorld(physics::detail::BodyEntry& body);
  void RemoveBodyFromWorld(physics::detail::BodyEntry& body);
  void WakeTouching(const btCollisionObject& object);
  void Detach(physics::detail::ColliderEntry& entry);
  void ForgetPairs(Handle collider);

  // Events (physics_world_events.cpp).
  void FindTriggerCandidates();
  void CollectTriggerEvents();
  void CollectContactEvents();
  void DeliverEvents();
};

namespace physics::detail {
/// The collider a Bullet object stands for, given the child index a query reported.
ColliderEntry* ColliderOf(const btCollisionObject* object, int childIndex);
/// Hash of the transforms from t up to (not including) stop, or to the root.
uint64_t ChainHash(const Transform* t, const Transform* stop);
/// Builds the Bullet shape of a collider at a scale (convex when needConvex, for a body's
/// compound); nullptr when there is nothing to build.
std::unique_ptr<btCollisionShape> BuildShape(ColliderEntry& entry, const Vec3& scale,
                                             bool needConvex);
}  // namespace physics::detail

}  // namespace engine
