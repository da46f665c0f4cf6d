#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/data/project.h"
#include "engine/physics/physics_entries.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shape_overlap.h"

#include <algorithm>
#include <exception>

namespace engine {

using physics::detail::BodyEntry;
using physics::detail::ColliderEntry;
using physics::detail::ColliderOf;
using physics::detail::ColliderPair;
using physics::detail::FromBt;
using physics::detail::ObjectInfo;

namespace {

// Up to this many triggers near what moved, each body that moved tests them one by one: a few
// bounds tests cost less than a walk of a tree.
constexpr size_t kScanTriggersAtMost = 32;

// The objects whose bounds overlap a trigger's, less the trigger itself and the parts of its own
// body: each is a candidate pair of the trigger and that object.
struct CandidateCollector : btBroadphaseAabbCallback {
  using Pairs = std::vector<std::pair<ColliderEntry*, btCollisionObject*>>;
  CandidateCollector(ColliderEntry& trigger, Pairs& out) : self(trigger), found(out) {}

  bool process(const btBroadphaseProxy* proxy) override {
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    auto* info = object ? static_cast<ObjectInfo*>(object->getUserPointer()) : nullptr;
    if (info == nullptr || info == &self.info) return true;
    if (self.body != nullptr && (info->body == self.body || (info->collider != nullptr &&
                                                             info->collider->body == self.body))) {
      return true;
    }
    found.emplace_back(&self, object);
    return true;
  }

  ColliderEntry& self;
  Pairs& found;
};

// The triggers (leaves of the world's tree of triggers) whose bounds overlap a body's or a solid
// collider's, less those riding on the same body: each is a candidate pair of that trigger and
// the object.
struct TriggerCollector : btDbvt::ICollide {
  using Pairs = std::vector<std::pair<ColliderEntry*, btCollisionObject*>>;
  TriggerCollector(btCollisionObject& object, const BodyEntry* body, Pairs& out)
      : self(object), ownBody(body), found(out) {}

  void Process(const btDbvtNode* leaf) override {
    auto* trigger = static_cast<ColliderEntry*>(leaf->data);
    if (trigger->object.get() == &self) return;
    if (ownBody != nullptr && trigger->body == ownBody) return;
    found.emplace_back(trigger, &self);
  }

  btCollisionObject& self;
  const BodyEntry* ownBody;
  Pairs& found;
};

// Bullet's own broadphase walk, through a kept stack instead of one made for each query.
struct BroadphaseLeaves : btDbvt::ICollide {
  explicit BroadphaseLeaves(btBroadphaseAabbCallback& callback) : callback(callback) {}
  void Process(const btDbvtNode* leaf) override {
    callback.process(static_cast<const btBroadphaseProxy*>(leaf->data));
  }
  btBroadphaseAabbCallback& callback;
};

// The resting objects through the broadphase's index of them; the candidates are sorted after,
// so the order of the walk does not matter here.
void AabbTest(physics::detail::FixedSetBroadphase& broadphase, btNodeStack& stack,
              const btVector3& lo, const btVector3& hi, btBroadphaseAabbCallback& callback) {
  BroadphaseLeaves leaves(callback);
  const btDbvtVolume bounds = btDbvtVolume::FromMM(lo, hi);
  broadphase.m_sets[0].collideTVNoStackAlloc(broadphase.m_sets[0].m_root, bounds, stack, leaves);
  broadphase.ForEachRestingLeaf(bounds, [&](const btDbvtNode* leaf) { leaves.Process(leaf); });
}

// Collects the colliders a trigger touches at its current pose from Bullet's exact narrow-phase
// test of one pair of objects.
struct TriggerCallback : btCollisionWorld::ContactResultCallback {
  TriggerCallback(ColliderEntry& trigger, std::vector<ColliderEntry*>& out)
      : self(trigger), found(out) {}

  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int,
                           int index0, const btCollisionObjectWrapper* wrap1, int,
                           int index1) override {
    // A positive distance is a gap between the shapes; zero or less counts as an overlap.
    if (point.getDistance() > 0.0f) return 0.0f;
    // The trigger can arrive as either wrapper, so the other side is found by comparing objects.
    // The index goes along to ColliderOf to pick the collider within that object.
    bool selfFirst = wrap0->getCollisionObject() == self.object.get();
    ColliderEntry* other = selfFirst ? ColliderOf(wrap1->getCollisionObject(), index1)
                                     : ColliderOf(wrap0->getCollisionObject(), index0);
    // The same collider may be added once per contact point; duplicates are dropped after all
    // triggers are tested.
    if (other != nullptr && other != &self) found.push_back(other);
    return 0.0f;
  }

  ColliderEntry& self;
  std::vector<ColliderEntry*>& found;
};

// Logs and swallows whatever a handler throws, so one failing component does not keep the
// remaining receivers and events from being served.
template <class F>
void Guard(const Component& component, const char* what, F&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    Log::Error("[physics] " + component.Type().name + "." + what + " on '" +
               component.GetSceneObject().Path() + "' threw: " + error.what());
  } catch (...) {
    Log::Error("[physics] " + component.Type().name + "." + what + " on '" +
               component.GetSceneObject().Path() + "' threw an unknown exception");
  }
}

// Calls deliver for every running component of an object; components added by a handler wait
// for the next event.
template <class F>
void ForEachRunning(SceneObject& object, std::vector<Ref<Component>>& receivers, F&& deliver) {
  receivers.clear();
  for (const auto& component : object.Components()) receivers.emplace_back(component.get());
  for (const Ref<Component>& ref : receivers) {
    Component* component = ref.Get();
    if (component != nullptr && component->IsActiveAndEnabled()) deliver(*component);
  }
}

// Returns null when there is no body or when the body sits on the collider's own object; otherwise
// that object's components would get the event twice.
Ref<SceneObject> BodyObjectOf(const ColliderEntry& entry) {
  if (entry.body == nullptr) return nullptr;
  SceneObject& object = entry.body->rigidbody->GetSceneObject();
  return &object == &entry.collider->GetSceneObject() ? nullptr : &object;
}

// Uses the velocity saved before the step, since solving the contact has already altered the
// current one. A collider without a body counts as still.
Vec3 VelocityOf(const ColliderEntry& entry) {
  return entry.body ? entry.body->velocityBeforeStep : Vec3(0.0f);
}

}  // namespace

void PhysicsWorld::Impl::FindTriggerCandidates() {
  triggerCandidates.clear();
  auto boundsOf = [](const btCollisionObject& object, btVector3& lo, btVector3& hi) {
    object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
  };
  auto fromTrigger = [&](ColliderEntry& trigger) {
    if (!trigger.inWorld) return;
    btVector3 lo, hi;
    boundsOf(*trigger.object, lo, hi);
    CandidateCollector collect(trigger, triggerCandidates);
    AabbTest(broadphase, nodeStack, lo, hi, collect);
  };
  auto toTriggers = [&](btCollisionObject& object, const BodyEntry* body) {
    btVector3 lo, hi;
    boundsOf(object, lo, hi);
    TriggerCollector collect(object, body, triggerCandidates);
    const btDbvtVolume bounds = btDbvtVolume::FromMM(lo, hi);
    triggerTree.collideTVNoStackAlloc(triggerTree.m_root, bounds, nodeStack, collect);
    ridingTriggerTree.collideTVNoStackAlloc(ridingTriggerTree.m_root, bounds, nodeStack, collect);
  };
  // A stamped solid member changed its part of a body that may not have moved.
  for (ColliderEntry* entry : stamped) {
    if (entry->body != nullptr && !entry->info.trigger) entry->body->movedFor = triggerPass;
  }
  // Bodies that moved in the step.
  size_t queries = 0;
  for (auto& bodyPtr : bodies) {
    BodyEntry& body = *bodyPtr;
    if (!body.inWorld) continue;
    bool moved = body.activeBeforeStep || body.body->isActive() || body.movedFor == triggerPass;
    if (!moved) continue;
    body.movedFor = triggerPass;
    queries += 1 + body.triggers.size();
  }
  queries += stamped.size();
  if (triggers.size() <= queries) {
    // Fewer triggers than things that moved: every trigger looks for what it meets, and nothing
    // is carried over.
    everyTrigger = true;
    for (ColliderEntry* trigger : triggers) fromTrigger(*trigger);
    std::sort(triggerCandidates.begin(), triggerCandidates.end());
    return;
  }
  everyTrigger = false;
  // Else the bodies that moved look for triggers, with the triggers riding on them. A trigger
  // whose bounds meet a body's meets the bounds around all of them: one walk of each tree finds
  // those, and when they are few each body tests them in turn instead of walking the trees.
  movedBodyBounds.clear();
  btDbvtVolume around;
  for (auto& bodyPtr : bodies) {
    BodyEntry& body = *bodyPtr;
    if (!body.inWorld || body.movedFor != triggerPass) continue;
    for (ColliderEntry* trigger : body.triggers) fromTrigger(*trigger);
    if (body.childOrder.empty()) continue;
    btVector3 lo, hi;
    boundsOf(*body.body, lo, hi);
    const btDbvtVolume bounds = btDbvtVolume::FromMM(lo, hi);
    if (movedBodyBounds.empty()) {
      around = bounds;
    } else {
      Merge(around, bounds, around);
    }
    movedBodyBounds.emplace_back(&body, bounds);
  }
  if (!movedBodyBounds.empty()) {
    nearTriggers.clear();
    struct Near : btDbvt::ICollide {
      explicit Near(std::vector<const btDbvtNode*>& out) : found(out) {}
      void Process(const btDbvtNode* leaf) override { found.push_back(leaf); }
      std::vector<const btDbvtNode*>& found;
    } near(nearTriggers);
    triggerTree.collideTVNoStackAlloc(triggerTree.m_root, around, nodeStack, near);
    ridingTriggerTree.collideTVNoStackAlloc(ridingTriggerTree.m_root, around, nodeStack, near);
    const bool scan = nearTriggers.size() <= kScanTriggersAtMost;
    for (const auto& [body, bounds] : movedBodyBounds) {
      TriggerCollector collect(*body->body, body, triggerCandidates);
      if (scan) {
        for (const btDbvtNode* leaf : nearTriggers) {
          if (Intersect(leaf->volume, bounds)) collect.Process(leaf);
        }
      } else {
        triggerTree.collideTVNoStackAlloc(triggerTree.m_root, bounds, nodeStack, collect);
        ridingTriggerTree.collideTVNoStackAlloc(ridingTriggerTree.m_root, bounds, nodeStack,
                                                collect);
      }
    }
  }
  // Static colliders and triggers that moved or changed since the last pass.
  for (ColliderEntry* entry : stamped) {
    if (entry->body != nullptr && !entry->info.trigger) continue;
    if (entry->info.trigger) {
      // Riding on a body that moved: queried with it.
      if (entry->body == nullptr || entry->body->movedFor != triggerPass) fromTrigger(*entry);
    } else if (entry->inWorld) {
      toTriggers(*entry->object, nullptr);
    }
  }
  std::sort(triggerCandidates.begin(), triggerCandidates.end());
  triggerCandidates.erase(std::unique(triggerCandidates.begin(), triggerCandidates.end()),
                          triggerCandidates.end());
}

void PhysicsWorld::Impl::CollectTriggerEvents() {
  if (triggers.empty()) {
    triggerPairs.clear();
    stamped.clear();
    ++triggerPass;
    return;
  }
  // Bodies moved in the step; Bullet's bounds still show where they were.
  world.updateAabbs();
  PlaceTriggersOnBodies();
  aabbsStale = false;

  const data::Project& project = data::Project::Current();
  FindTriggerCandidates();
  std::vector<ColliderPair>& now = pairsNow;
  now.clear();
  // Pairs of which neither side moved stand as they were.
  auto still = [&](Handle handle) {
    Collider* collider = Ref<Collider>::FromHandle(handle).Get();
    ColliderEntry* entry = collider ? collider->_entry : nullptr;
    return entry != nullptr && entry->movedFor != triggerPass &&
           (entry->body == nullptr || entry->body->movedFor != triggerPass);
  };
  for (const ColliderPair& pair : triggerPairs) {
    if (!everyTrigger && still(pair.a) && still(pair.b)) now.push_back(pair);
  }
  // Whether a trigger and one collider take part at all: cheap checks, before any shape test.
  auto counts = [&](const ColliderEntry& trigger, const ColliderEntry* other) {
    if (other == nullptr || other == &trigger) return false;
    // Two static colliders never report, as neither moves by physics.
    if (trigger.body == nullptr && other->body == nullptr) return false;
    return project.LayersCollide(trigger.layer, other->layer);
  };
  for (size_t first = 0; first < triggerCandidates.size();) {
    ColliderEntry& trigger = *triggerCandidates[first].first;
    size_t end = first;
    while (end < triggerCandidates.size() && triggerCandidates[end].first == &trigger) ++end;
    const btCollisionObject& self = *trigger.object;
    for (size_t c = first; c < end; ++c) {
      btCollisionObject* object = triggerCandidates[c].second;
      // The colliders of the object with the pose of each shape: the parts of a compound body
      // one by one, any other object whole.
      parts.clear();
      const auto* info = static_cast<const ObjectInfo*>(object->getUserPointer());
      const btCollisionShape* shape = object->getCollisionShape();
      if (info->collider != nullptr) {
        if (counts(trigger, info->collider)) {
          parts.push_back({info->collider, shape, object->getWorldTransform()});
        }
      } else if (const BodyEntry* body = info->body; body != nullptr) {
        if (body->compound != nullptr && shape == body->compound.get()) {
          const int children = std::min(body->compound->getNumChildShapes(),
                                        static_cast<int>(body->childOrder.size()));
          for (int i = 0; i < children; ++i) {
            ColliderEntry* member = body->childOrder[static_cast<size_t>(i)];
            if (!counts(trigger, member)) continue;
            parts.push_back({member, body->compound->getChildShape(i),
                             object->getWorldTransform() * body->compound->getChildTransform(i)});
          }
        } else if (!body->childOrder.empty() && counts(trigger, body->childOrder.front())) {
          parts.push_back({body->childOrder.front(), shape, object->getWorldTransform()});
        }
      }
      if (parts.empty()) continue;
      bool unsure = false;
      size_t before = now.size();
      for (const TriggerPart& part : parts) {
        auto overlap = physics::detail::ShapeOverlap(
            *self.getCollisionShape(), self.getWorldTransform(), *part.shape, part.pose);
        if (overlap == physics::detail::Overlap::Unsure) {
          unsure = true;
          break;
        }
        if (overlap == physics::detail::Overlap::Yes) {
          now.push_back(ColliderPair::Of(trigger.collider->GetHandle(),
                                         part.collider->collider->GetHandle()));
        }
      }
      if (!unsure) continue;
      // Shapes without a closed form, or a pair right at the touching point: Bullet's own exact
      // test decides for the whole object.
      now.resize(before);
      touching.clear();
      TriggerCallback callback(trigger, touching);
      world.contactPairTest(trigger.object.get(), object, callback);
      for (ColliderEntry* other : touching) {
        if (!counts(trigger, other)) continue;
        now.push_back(
            ColliderPair::Of(trigger.collider->GetHandle(), other->collider->GetHandle()));
      }
    }
    first = end;
  }
  stamped.clear();
  ++triggerPass;
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());

  auto queue = [&](PendingPhysicsEvent::Kind kind, const ColliderPair& pair) {
    Collider* a = Ref<Collider>::FromHandle(pair.a).Get();
    Collider* b = Ref<Collider>::FromHandle(pair.b).Get();
    if (a == nullptr || b == nullptr || a->_entry == nullptr || b->_entry == nullptr) return;
    events.push_back({kind, a, BodyObjectOf(*a->_entry), b, {}});
    events.push_back({kind, b, BodyObjectOf(*b->_entry), a, {}});
  };
  std::vector<ColliderPair>& changed = pairsChanged;
  changed.clear();
  std::set_difference(now.begin(), now.end(), triggerPairs.begin(), triggerPairs.end(),
                      std::back_inserter(changed));
  for (const ColliderPair& pair : changed) queue(PendingPhysicsEvent::Kind::TriggerEnter, pair);
  changed.clear();
  std::set_difference(triggerPairs.begin(), triggerPairs.end(), now.begin(), now.end(),
                      std::back_inserter(changed));
  for (const ColliderPair& pair : changed) queue(PendingPhysicsEvent::Kind::TriggerExit, pair);
  triggerPairs.swap(now);
}

void PhysicsWorld::Impl::CollectContactEvents() {
  // One small record per touching point; the full contact is rebuilt only for new pairs.
  touches.clear();
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
    for (int j = 0; j < manifold->getNumContacts(); ++j) {
      const btManifoldPoint& point = manifold->getContactPoint(j);
      // Points stay in a manifold up to the breaking distance; only touching ones count.
      if (point.getDistance() > 0.0f) continue;
      ColliderEntry* a = ColliderOf(manifold->getBody0(), point.m_index0);
      ColliderEntry* b = ColliderOf(manifold->getBody1(), point.m_index1);
      if (a == nullptr || b == nullptr || a == b) continue;
      touches.push_back(
          {ColliderPair::Of(a->collider->GetHandle(), b->collider->GetHandle()), i, j});
    }
  }
  std::sort(touches.begin(), touches.end(), [](const TouchRecord& l, const TouchRecord& r) {
    if (l.pair == r.pair)
      return l.manifold != r.manifold ? l.manifold < r.manifold : l.point < r.point;
    return l.pair < r.pair;
  });

  std::vector<ColliderPair>& now = pairsNow;
  now.clear();
  for (size_t i = 0; i < touches.size();) {
    size_t end = i;
    while (end < touches.size() && touches[end].pair == touches[i].pair) ++end;
    const ColliderPair& pair = touches[i].pair;
    now.push_back(pair);
    if (!std::binary_search(contactPairs.begin(), contactPairs.end(), pair)) {
      // A new pair: one Collision for each side, seen from that side.
      const btPersistentManifold* first =
          dispatcher.getManifoldByIndexInternal(touches[i].manifold);
      const btManifoldPoint& p0 = first->getContactPoint(touches[i].point);
      ColliderEntry* a = ColliderOf(first->getBody0(), p0.m_index0);
      ColliderEntry* b = ColliderOf(first->getBody1(), p0.m_index1);
      for (int side = 0; side < 2; ++side) {
        ColliderEntry* self = side == 0 ? a : b;
        ColliderEntry* other = side == 0 ? b : a;
        Collision collision;
        collision.collider = other->collider;
        collision.rigidbody = other->body ? other->body->rigidbody : nullptr;
        collision.sceneObject = &other->collider->GetSceneObject();
        Vec3 sum(0.0f);
        for (size_t k = i; k < end; ++k) {
          const btPersistentManifold* m =
              dispatcher.getManifoldByIndexInternal(touches[k].manifold);
          const btManifoldPoint& point = m->getContactPoint(touches[k].point);
          // Bullet's normal points from body 1 toward body 0.
          bool selfIsBody0 = ColliderOf(m->getBody0(), point.m_index0) == self;
          Vec3 normal = FromBt(point.m_normalWorldOnB) * (selfIsBody0 ? 1.0f : -1.0f);
          Vec3 at =
              (FromBt(point.getPositionWorldOnA()) + FromBt(point.getPositionWorldOnB())) * 0.5f;
          collision.contacts.push_back({at, normal, point.getDistance()});
          sum += normal;
        }
        collision.normal = math::Normalized(sum);
        collision.relativeVelocity = VelocityOf(*self) - VelocityOf(*other);
        events.push_back({PendingPhysicsEvent::Kind::CollisionEnter, self->collider,
                          BodyObjectOf(*self), other->collider, std::move(collision)});
      }
    }
    i = end;
  }
  contactPairs.swap(now);
}

void PhysicsWorld::Impl::DeliverEvents() {
  std::vector<PendingPhysicsEvent>& pending = delivering;
  pending.clear();
  pending.swap(events);
  for (PendingPhysicsEvent& event : pending) {
    Collider* receiver = event.receiver.Get();
    Collider* other = event.other.Get();
    // A collider that left the world in an earlier handler gets and causes nothing more.
    if (receiver == nullptr || other == nullptr || receiver->_entry == nullptr ||
        other->_entry == nullptr) {
      continue;
    }
    auto deliver = [&](Component& component) {
      switch (event.kind) {
        case PendingPhysicsEvent::Kind::TriggerEnter:
          Guard(component, "OnTriggerEnter", [&] { component.OnTriggerEnter(*other); });
          break;
        case PendingPhysicsEvent::Kind::TriggerExit:
          Guard(component, "OnTriggerExit", [&] { component.OnTriggerExit(*other); });
          break;
        case PendingPhysicsEvent::Kind::CollisionEnter:
          Guard(component, "OnCollisionEnter",
                [&] { component.OnCollisionEnter(event.collision); });
          break;
      }
    };
    ForEachRunning(receiver->GetSceneObject(), receivers, deliver);
    if (SceneObject* bodyObject = event.receiverBodyObject.Get()) {
      ForEachRunning(*bodyObject, receivers, deliver);
    }
  }
  pending.clear();
}

}  // namespace engine
