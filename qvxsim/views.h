// What an adapter sees of the disks and of its domain's configuration: the
// filter lists, the views and components of resources, and where a disk
// sits on the loops. All derived from the world on each call, never kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "world.h"

namespace qvxsim {

enum class ResKind : uint8_t { Disk, Array, Attachment, HotSpare, FastWrite, Nvram };

// A resource of the world: a disk (index into World::disks) or an entry of
// the adapter's domain (index into the domain's vector of that kind).
struct ResRef {
  ResKind kind = ResKind::Disk;
  int index = -1;
};

// One entry of a filter list: the serial as the filter names it, the four
// attribute bytes {state letter, progress, 0, 0} and what it is.
struct Listed {
  std::string serial;  // 15 characters
  std::array<uint8_t, 4> attr{};
  ResRef ref;
};

// The Resource View data (44 bytes on the wire).
struct View {
  uint32_t components = 0;
  uint32_t blocks = 0;
  std::array<uint8_t, 32> attributes{};
  std::array<uint8_t, 4> state{};
};

// State letters of the view and list entries.
constexpr char kStateOnline = ')';
constexpr char kStateOffline = '(';
constexpr char kStateWrapped = 'P';
constexpr char kStateGood = '*';       // an array with all its members
constexpr char kStateDegraded = '+';   // an array that lost as many members as it survives
constexpr char kStateBuilding = ',';   // an array building its parity or rebuilding a member
constexpr char kMemberPresent = 'A';
constexpr char kMemberMissing = '<';
constexpr char kMemberBlank = '>';
constexpr char kMemberRebuilding = 'B';
// A disk while it is formatted or certified, and after that failed.
constexpr char kStateFormatting = '2';
constexpr char kStateFormatFailed = '3';
constexpr char kStateCertifying = '4';
constexpr char kStateCertifyFailed = '5';
constexpr char kStateInitialising = '6';
constexpr char kStateInitSurfFailed = '7';
// NVRAM entries.
constexpr char kStateDormant = 'G';
constexpr char kStateInUse = 'F';

// How many members an array of the letter may lose and still serve data,
// and how many it has lost (failed, removed, blank, or not rebuilt yet).
size_t Redundancy(char letter);
size_t MissingMembers(const World& w, const SimArray& a);

bool Reaches(const World& w, const SimAdapter& a, const SimDisk& d);
// 0 when the disk is on the loop of the adapter's SIC 0 (network A), 1 for
// SIC 1 (network B), -1 when the adapter does not reach it.
int Network(const World& w, const SimAdapter& a, const SimDisk& d);

// The entries of filter `letter` as adapter `a` lists them, in list order.
std::vector<Listed> FilterList(const World& w, const SimAdapter& a, char letter);
// The serial look-up of every request: an exact 15-character match, else
// the first entry that matches in 14 characters.
const Listed* FindListed(const std::vector<Listed>& list, const char* serial);

// The state letter of a resource, and whether it can serve no data.
char StateOf(const World& w, const SimAdapter& a, const ResRef& r);
bool Offline(const World& w, const SimAdapter& a, const ResRef& r);
View ViewOf(const World& w, const SimAdapter& a, const ResRef& r, char letter);
std::vector<Listed> ComponentsOf(const World& w, const SimAdapter& a, const ResRef& r);
std::string SerialOf(const World& w, const SimAdapter& a, const ResRef& r);
// The one disk behind a resource (a disk, an attached disk, a spare, a
// fast-write resource over a disk); for an array its first present member
// when `firstMember`, else -1.
int DiskOf(const World& w, const SimAdapter& a, const ResRef& r, bool firstMember = false);

// What the disk is used for, as the listing shows it: "free", "array NAME",
// "attached 3", "hot spare", "list W", or "used by another domain".
std::string RoleOf(const World& w, const SimAdapter& a, int disk);

}  // namespace qvxsim
