/*
 * Builds, searches and walks a tree of shared nodes, in which a name is only an entry in its
 * folder and one node can have several names. PutEntry and EraseEntry add and remove entries and
 * keep each node's link count in step, so changes to entries should go through them. ResolveIn is
 * the path walk behind lookups: it works through links and dots and returns the node together with
 * its folder and its real names. The setup helpers instead take dots out of the text and make the
 * folders on the way. No state is kept here; callers pass in the root.
 */
#include "host/memory_tree.hpp"

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kaldir {

namespace fs = std::filesystem;

namespace {

// The 41st link met in one walk gives ELOOP, which ends a link that leads back to itself. Linux
// has the same limit.
constexpr int kMaxLinkHops = 40;

// Puts the names of a path on `pending` last first, so that a walk takes them from the back;
// the empty names that repeated and trailing slashes make are left out, as is the root.
void PushNamesLastFirst(const std::string& path, std::vector<std::string>& pending) {
  // For "/a//b/" the passes find an empty name, "b", an empty name and "a", so "b" is pushed first
  // and "a" ends up at the back, ready to be taken first.
  std::size_t end = path.size();
  while (end > 0) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) pending.emplace_back(path, begin, end - begin);
    // The first name of a relative path has no slash before it. The loop must stop here, because
    // npos cannot serve as the next end.
    if (slash == std::string::npos) break;
    end = slash;
  }
}

}  // namespace

std::string JoinedPath(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) path += "/" + name;
  // No names at all means the root, which would otherwise come out as an empty path.
  return path.empty() ? "/" : path;
}

// Puts the node under the name, replacing what was there. The node must not be null, since walks
// use entries without a check. Putting the same node again returns early and leaves the count
// alone. The new node's count is raised before the move, which empties the pointer.
void PutEntry(MemoryNode& folder, const std::string& name, std::shared_ptr<MemoryNode> node) {
  std::shared_ptr<MemoryNode>& slot = folder.Entries[name];
  if (slot == node) return;
  if (slot != nullptr) --slot->Links;
  ++node->Links;
  slot = std::move(node);
}

void EraseEntry(MemoryNode& folder, const std::string& name) {
  const auto found = folder.Entries.find(name);
  if (found == folder.Entries.end()) return;
  // The count goes down first, because erasing the entry may free the node if nobody else shares
  // it. An unknown name is ignored.
  --found->second->Links;
  folder.Entries.erase(found);
}

std::shared_ptr<MemoryNode> MakeNode(HostFileType type, uint32_t mode, uint32_t owner,
                                     uint32_t group) {
  auto node = std::make_shared<MemoryNode>();
  node->Type = type;
  node->Mode = mode & 07777u;
  node->Owner = owner;
  node->Group = group;
  return node;
}

HostFileInfo InfoOf(const MemoryNode& node) {
  // A link's size is the length of the path it holds, as lstat tells it.
  const uint64_t size =
      node.Type == HostFileType::Link ? node.LinkTarget.native().size() : node.Bytes.size();
  // The node's address serves as its identity: all names of one file report the same number, and
  // no two living nodes share one. Once a node is freed, a later one may get its number.
  return HostFileInfo{node.Type,
                      node.Mode,
                      node.Owner,
                      node.Group,
                      size,
                      0,
                      static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(&node)),
                      node.Links};
}

bool ModePermits(const MemoryNode& node, uint32_t user, uint32_t group, uint32_t what) {
  // Only one class of bits is looked at, the first that matches. An owner is therefore refused by
  // mode 0077 although everyone else is let in. With 0640, reading (4) is allowed to the owner and
  // the group but not to others. Ask for one bit at a time, as any single match is enough.
  const int shift = node.Owner == user ? 6 : node.Group == group ? 3 : 0;
  return ((node.Mode >> shift) & what) != 0;
}

std::vector<std::string> EntryNames(const MemoryNode& folder) {
  std::vector<std::string> names;
  names.reserve(folder.Entries.size());
  for (const auto& entry : folder.Entries) names.push_back(entry.first);
  return names;
}

// Has three outcomes: a node; a missing last name, with no error but a null Target and the folder
// and name where it could be made; or an error. Links in the middle are followed even when
// followLast is false.
MemoryPlace ResolveIn(const std::shared_ptr<MemoryNode>& root, const fs::path& absolute,
                      bool followLast) {
  // The names still to walk, the next one at the back; a link's target goes on top of them.
  std::vector<std::string> pending;
  PushNamesLastFirst(absolute.native(), pending);
  // The folders walked into, each as the owner that holds it (the root, or a folder's entry):
  // nothing changes the tree during the walk, so the owners stay where they are, and only
  // what the place returns takes a share of its nodes.
  std::vector<const std::shared_ptr<MemoryNode>*> folders{&root};
  std::vector<std::string> names;
  int hops = 0;
  MemoryPlace place;
  while (!pending.empty()) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // At the root ".." stays at the root. Elsewhere it leaves the folder really walked into, so
      // after a link it leads to the parent of the link's target.
      if (folders.size() > 1) {
        folders.pop_back();
        names.pop_back();
      }
      continue;
    }
    const std::shared_ptr<MemoryNode>& folder = *folders.back();
    // A file can be pushed as if it were a folder, and is caught here once another name is looked
    // up in it: /f/x gives ENOTDIR when f is a file.
    if (folder->Type != HostFileType::Folder) {
      place.Error = ENOTDIR;
      return place;
    }
    const bool last = pending.empty();
    const auto found = folder->Entries.find(name);
    if (found == folder->Entries.end()) {
      if (!last) {
        place.Error = ENOENT;
        return place;
      }
      names.push_back(name);
      return MemoryPlace{folder, std::move(name), nullptr, std::move(names), 0};
    }
    const std::shared_ptr<MemoryNode>& node = found->second;
    if (node->Type == HostFileType::Link && (!last || followLast)) {
      if (++hops > kMaxLinkHops) {
        place.Error = ELOOP;
        return place;
      }
      // An absolute target starts again from the root. A relative one goes on from the folder
      // holding the link, which is still on top because the link itself was never pushed. For
      // /a/l/c with l linking to "../b", the names left are "..", "b" and "c", which lead to /b/c.
      if (node->LinkTarget.is_absolute()) {
        folders.resize(1);
        names.clear();
      }
      PushNamesLastFirst(node->LinkTarget.native(), pending);
      continue;
    }
    names.push_back(name);
    if (last) return MemoryPlace{folder, std::move(name), node, std::move(names), 0};
    folders.push_back(&node);
  }
  // The path names a folder reached through "." or "..", or the root.
  place.Target = *folders.back();
  // The root counts as its own parent and has an empty name. For /a/b/.. the target is a, its
  // folder the root and its name "a".
  place.Folder = folders.size() > 1 ? *folders[folders.size() - 2] : root;
  place.Name = names.empty() ? "" : names.back();
  place.Names = std::move(names);
  return place;
}

// Returns the folder that is to hold the last name, making what is missing on the way: for /a/b/c
// it makes a and b with mode 0755 and returns b. Folders already there keep their mode and owner.
std::shared_ptr<MemoryNode> FolderFor(const std::shared_ptr<MemoryNode>& root, const fs::path& path,
                                      uint32_t owner, uint32_t group) {
  std::shared_ptr<MemoryNode> folder = root;
  const fs::path absolute = path.lexically_normal();
  const fs::path parent = absolute.parent_path();
  for (const fs::path& part : parent.relative_path()) {
    if (part.empty()) continue;
    const auto found = folder->Entries.find(part.string());
    std::shared_ptr<MemoryNode> next = found == folder->Entries.end() ? nullptr : found->second;
    if (next == nullptr) {
      next = MakeNode(HostFileType::Folder, 0755, owner, group);
      PutEntry(*folder, part.string(), next);
    }
    folder = next;
  }
  return folder;
}

void PutAt(const std::shared_ptr<MemoryNode>& root, const fs::path& path,
           std::shared_ptr<MemoryNode> node, uint32_t owner, uint32_t group) {
  // The path must end in a plain name, because that last part becomes the entry's name as it
  // stands.
  PutEntry(*FolderFor(root, path, owner, group), path.filename().string(), std::move(node));
}

void PutFolder(const std::shared_ptr<MemoryNode>& root, const fs::path& path, uint32_t mode,
               uint32_t owner, uint32_t group) {
  // The root has no entry in any folder, so it cannot be put like the others; only its mode is
  // set.
  if (path == "/") {
    root->Mode = mode & 07777u;
    return;
  }
  const std::shared_ptr<MemoryNode> folder = FolderFor(root, path, owner, group);
  const auto found = folder->Entries.find(path.filename().string());
  // A folder already there keeps its contents and owner and only takes the new mode. Anything else
  // under that name is replaced.
  if (found != folder->Entries.end() && found->second->Type == HostFileType::Folder) {
    found->second->Mode = mode & 07777u;
    return;
  }
  PutEntry(*folder, path.filename().string(), MakeNode(HostFileType::Folder, mode, owner, group));
}

// The pointer is borrowed: it stays good only while an entry or another owner holds the node. Null
// covers both a failed walk and a missing name.
MemoryNode* NodeAt(const std::shared_ptr<MemoryNode>& root, const fs::path& path, bool followLast) {
  const MemoryPlace place = ResolveIn(root, path, followLast);
  return place.Error == 0 ? place.Target.get() : nullptr;
}

bool OnAnyMount(const std::vector<std::string>& names, const std::vector<fs::path>& mounts) {
  const std::string path = JoinedPath(names);
  for (const fs::path& mount : mounts) {
    const std::string top = mount.lexically_normal().string();
    // The added slash keeps /mnt2 from counting as below /mnt. A mount at "/" needs its own test,
    // since adding a slash would give "//", which no joined path starts with.
    if (path == top || top == "/" || path.starts_with(top + "/")) return true;
  }
  return false;
}

namespace {

// Only real folders are entered, so links are shown but cannot lead the walk in circles. The node
// is used again after look returns, so look must not erase entries from the tree.
void WalkFrom(const MemoryNode& folder, const std::string& prefix,
              const std::function<void(const MemoryEntryView&)>& look) {
  for (const auto& [name, node] : folder.Entries) {
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    look(MemoryEntryView{path, InfoOf(*node), node->Bytes, node->LinkTarget});
    if (node->Type == HostFileType::Folder) WalkFrom(*node, path, look);
  }
}

}  // namespace

void WalkBelow(const MemoryNode& folder, const std::function<void(const MemoryEntryView&)>& look) {
  WalkFrom(folder, std::string(), look);
}

}  // namespace kaldir
