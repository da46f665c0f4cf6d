/*
 * Finds which bodies and colliders may have moved since the last sync, so that a sync need not
 * look at all of them. The change listener puts handles into a world's touched list; CollectMoved
 * resolves them, walks down the followed transforms and marks the entries that followers holds for
 * them. An entry is found only if the transforms above it are followed too. When too many reports
 * pile up, checkAll replaces the list. Trigger leaves and stamps are kept here as well.
 */
#include "engine/core/transform.h"
#include "engine/physics/physics_entries.h"
#include "engine/physics/physics_world.h"

#include <algorithm>

namespace engine {

using physics::detail::BodyEntry;
using physics::detail::ColliderEntry;

namespace {

// Every world alive; the transforms' change listener tells each of them.
std::vector<PhysicsWorld::Impl*>& Worlds() {
  static std::vector<PhysicsWorld::Impl*> worlds;
  return worlds;
}

void TellWorlds(Transform& transform) {
  for (PhysicsWorld::Impl* impl : Worlds()) impl->Touched(transform);
}

}  // namespace

void PhysicsWorld::Impl::Listen() {
  // The list holds bare pointers that TellWorlds calls through, so a world must call StopListening
  // before it is destroyed.
  Worlds().push_back(this);
  Transform::SetChangeListener(&TellWorlds);
}

void PhysicsWorld::Impl::StopListening() {
  auto& worlds = Worlds();
  worlds.erase(std::remove(worlds.begin(), worlds.end(), this), worlds.end());
  if (worlds.empty()) Transform::SetChangeListener(nullptr);
}

void PhysicsWorld::Impl::PlaceTriggerLeaf(ColliderEntry& entry) {
  if (!entry.info.trigger || !entry.inWorld) return;
  btVector3 lo, hi;
  entry.object->getCollisionShape()->getAabb(entry.object->getWorldTransform(), lo, hi);
  btDbvtVolume bounds = btDbvtVolume::FromMM(lo, hi);
  btDbvt& tree = entry.body != nullptr ? ridingTriggerTree : triggerTree;
  // A leaf can be updated or removed only in the tree that holds it, so a trigger that gained or
  // lost its body leaves the old tree before it enters the other.
  if (entry.triggerLeaf != nullptr && entry.triggerLeafTree != &tree) DropTriggerLeaf(entry);
  if (entry.triggerLeaf == nullptr) {
    entry.triggerLeaf = tree.insert(bounds, &entry);
    entry.triggerLeafTree = &tree;
  } else {
    tree.update(entry.triggerLeaf, bounds);
  }
}

void PhysicsWorld::Impl::DropTriggerLeaf(ColliderEntry& entry) {
  if (entry.triggerLeaf == nullptr) return;
  entry.triggerLeafTree->remove(entry.triggerLeaf);
  entry.triggerLeaf = nullptr;
  entry.triggerLeafTree = nullptr;
}

// Fills the gap with the last element, so the order of triggers changes; an entry that is not
// listed is ignored.
void PhysicsWorld::Impl::ForgetTrigger(ColliderEntry& entry) {
  auto found = std::find(triggers.begin(), triggers.end(), &entry);
  if (found == triggers.end()) return;
  *found = triggers.back();
  triggers.pop_back();
}

void PhysicsWorld::Impl::Touched(Transform& transform) {
  if (checkAll || writingBack) return;
  // A world that is not synced for a long time (nothing steps or casts) keeps a bounded list:
  // past it, the next sync checks everything once.
  if (touched.size() >= 1024 + 4 * (colliders.size() + bodies.size())) {
    // Repeated reports count too, as duplicates go only in CollectMoved. With 10 colliders and 5
    // bodies the bound is 1024 + 4 * 15 = 1084 reports.
    touched.clear();
    checkAll = true;
    return;
  }
  // A handle, not a pointer: if the transform is gone by the next sync, CollectMoved gets null and
  // skips it.
  touched.push_back(transform.GetHandle());
}

void PhysicsWorld::Impl::CollectMoved() {
  if (checkAll) {
    touched.clear();
    return;
  }
  auto key = [](const Handle& h) { return physics::detail::ColliderPair::Key(h); };
  std::sort(touched.begin(), touched.end(),
            [&](const Handle& l, const Handle& r) { return key(l) < key(r); });
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (const Handle& handle : touched) {
    Transform* moved = Ref<Transform>::FromHandle(handle).Get();
    if (moved == nullptr) continue;
    // Put under another parent, it is followed from its new parents up as well.
    for (Transform* up = moved->Parent(); up != nullptr && !up->Followed(); up = up->Parent()) {
      up->Follow();
    }
    // Everything at and below it moved in the world; only followed transforms lead to ours.
    walk.clear();
    walk.push_back(moved);
    while (!walk.empty()) {
      Transform* t = walk.back();
      walk.pop_back();
      auto found = followers.find(t);
      if (found != followers.end()) {
        for (BodyEntry* body : found->second.bodies) MarkMoved(*body);
        for (ColliderEntry* entry : found->second.colliders) MarkMoved(*entry);
      }
      for (Transform* child : t->Children()) {
        // Skipping an unfollowed child skips its whole subtree, which is right only while the
        // transforms above a follower are marked without a gap.
        if (child->Followed()) walk.push_back(child);
      }
    }
  }
  touched.clear();
}

namespace {
void FollowUp(Transform& transform) {
  for (Transform* t = &transform; t != nullptr && !t->Followed(); t = t->Parent()) t->Follow();
}
}  // namespace

void PhysicsWorld::Impl::Follow(ColliderEntry& entry) {
  Transform& t = entry.collider->GetTransform();
  FollowUp(t);
  followers[&t].colliders.push_back(&entry);
}

void PhysicsWorld::Impl::Follow(BodyEntry& body) {
  Transform& t = body.rigidbody->GetTransform();
  FollowUp(t);
  followers[&t].bodies.push_back(&body);
}

void PhysicsWorld::Impl::Unfollow(ColliderEntry& entry) {
  // The transform is the key of the map, so it must still be alive and the same one as in Follow.
  auto found = followers.find(&entry.collider->GetTransform());
  if (found != followers.end()) {
    auto& list = found->second.colliders;
    list.erase(std::remove(list.begin(), list.end(), &entry), list.end());
    // A body and a collider can share a transform, so the record goes only when both lists are
    // empty.
    if (list.empty() && found->second.bodies.empty()) followers.erase(found);
  }
  if (entry.moved) {
    movedColliders.erase(std::remove(movedColliders.begin(), movedColliders.end(), &entry),
                         movedColliders.end());
  }
  if (entry.movedFor == triggerPass) {
    stamped.erase(std::remove(stamped.begin(), stamped.end(), &entry), stamped.end());
  }
}

void PhysicsWorld::Impl::Unfollow(BodyEntry& body) {
  auto found = followers.find(&body.rigidbody->GetTransform());
  if (found != followers.end()) {
    auto& list = found->second.bodies;
    list.erase(std::remove(list.begin(), list.end(), &body), list.end());
    if (list.empty() && found->second.colliders.empty()) followers.erase(found);
  }
  if (body.moved) {
    movedBodies.erase(std::remove(movedBodies.begin(), movedBodies.end(), &body),
                      movedBodies.end());
  }
}

void PhysicsWorld::Impl::MarkMoved(ColliderEntry& entry) {
  if (entry.moved) return;
  // The flag mirrors membership in movedColliders: an entry reached by several walks is listed
  // once, until CheckTransforms resets it.
  entry.moved = true;
  movedColliders.push_back(&entry);
}

void PhysicsWorld::Impl::MarkMoved(BodyEntry& body) {
  if (body.moved) return;
  body.moved = true;
  movedBodies.push_back(&body);
}

void PhysicsWorld::Impl::Stamp(ColliderEntry& entry) {
  // An entry is listed once per value of triggerPass, however often it is stamped.
  if (entry.movedFor == triggerPass) return;
  entry.movedFor = triggerPass;
  stamped.push_back(&entry);
}

}  // namespace engine
