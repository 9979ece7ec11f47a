// Heap allocations made by the program's own code during one poll (re-open,
// read, decide) and during one wake of a notified watch (arm the notification
// again, read through the key it watches, decide), on the host build. The
// fake registry's storage is made before counting, and its own bookkeeping
// during a call is not counted: only the probe's, the notifier's and the
// matcher's allocations are.
//
//   tolvaren_alloc_bench   prints "alloc TYPE ITEMS ALLOCATIONS_PER_POLL" and
//                          "reread TYPE ITEMS ALLOCATIONS_PER_WAKE"
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/constants.h"
#include "registry/change_notifier.h"
#include "registry/condition.h"
#include "registry/registry_probe.h"
#include "tests/fake_platform.h"

namespace {
long allocations = 0;
bool counting = false;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace tolvaren {
namespace {

// The fake registry, with its calls left out of the count.
class UncountedRegistry : public FakePlatform {
 public:
  long RegOpenKeyExW(RegistryRoot root, const std::u16string& subKey, KeyHandle* key) override {
    Pause pause;
    return FakePlatform::RegOpenKeyExW(root, subKey, key);
  }
  long RegQueryValueExW(KeyHandle key, const std::u16string& valueName, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* size) override {
    Pause pause;
    return FakePlatform::RegQueryValueExW(key, valueName, type, data, size);
  }
  long RegCloseKey(KeyHandle key) override {
    Pause pause;
    return FakePlatform::RegCloseKey(key);
  }
  long RegOpenKeyForNotifyW(RegistryRoot root, const std::u16string& subKey,
                            KeyHandle* key) override {
    Pause pause;
    return FakePlatform::RegOpenKeyForNotifyW(root, subKey, key);
  }
  long RegNotifyChangeKeyValue(KeyHandle key, std::uint32_t filter, Handle event) override {
    Pause pause;
    return FakePlatform::RegNotifyChangeKeyValue(key, filter, event);
  }

 private:
  struct Pause {
    Pause() : was(counting) { counting = false; }
    ~Pause() { counting = was; }
    bool was;
  };
};

std::u16string Repeat(std::u16string_view text, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct Case {
  const char* name;
  KeyType type;
  std::string data;
  std::u16string expected;
  int items;
  std::u16string_view compare = {};  // a compare word; none when empty
};

}  // namespace
}  // namespace tolvaren

int main() {
  using namespace tolvaren;
  const Case cases[] = {
      {"STRING", KeyType::kString,
       Utf16Bytes(std::u16string(u"Connected to the access point\0", 30)),
       u"Connected to the access point", 1},
      {"DWORD", KeyType::kDword, DwordBytes(0x1F), u"0x1f", 1},
      {"BINARY", KeyType::kBinary, std::string(512, '\x7E'), Repeat(u"7e ", 512), 1},
      {"MULTI_STRING", KeyType::kMultiString,
       Utf16Bytes(std::u16string(u"alpha\0beta\0gamma\0\0", 18)), u";:alpha;beta;gamma", 3},
      {"MULTI_STRING", KeyType::kMultiString,
       Utf16Bytes(std::u16string(u"a\0b\0c\0d\0e\0f\0g\0h\0i\0j\0\0", 21)),
       u",:a,b,c,d,e,f,g,h,i,j", 10},
      {"DWORD-less", KeyType::kDword, DwordBytes(15), u"20", 1, u"less"},
      {"STRING-contains", KeyType::kString,
       Utf16Bytes(std::u16string(u"Connected to the access point\0", 30)), u"access", 1,
       u"contains"},
  };
  const std::u16string subKey = u"Software\\Tolvaren\\Watched";
  int status = 0;
  for (const Case& c : cases) {
    UncountedRegistry registry;
    registry.SetRegistryValue(RegistryRoot::kLocalMachine, subKey, u"State",
                              static_cast<std::uint32_t>(c.type), c.data);
    KeyCondition condition;
    condition.keyNameSet = true;
    condition.keyName = u"HKEY_LOCAL_MACHINE\\" + subKey + u"\\State";
    condition.keyStateSet = true;
    condition.keyState = KeyState::kExists;
    condition.keyTypeSet = true;
    condition.keyType = c.type;
    condition.keyValueSet = true;
    condition.keyValue = c.expected;
    condition.keyCompareSet = !c.compare.empty() && ReadCompareWord(c.compare, &condition.keyCompare);
    RegistryProbe probe;
    probe.Open(condition.keyName);  // the watch's first reading copies the parsed path
    const int polls = 1000;
    int held = 0;
    allocations = 0;
    counting = true;
    for (int i = 0; i < polls; ++i) {
      probe.Reopen();
      held += ConditionHolds(condition, probe.GetSnapshot()) ? 1 : 0;
    }
    counting = false;
    if (held != polls) {
      std::fprintf(stderr, "%s: the condition does not hold\n", c.name);
      status = 1;
    }
    std::printf("alloc %s %d %.2f\n", c.name, c.items, static_cast<double>(allocations) / polls);

    registry.registryNotifications = true;
    ChangeNotifier notifier;
    if (!notifier.Start(probe.location()) || !notifier.watchesValueKey()) {
      std::fprintf(stderr, "%s: no notification\n", c.name);
      status = 1;
      continue;
    }
    held = 0;
    allocations = 0;
    counting = true;
    for (int i = 0; i < polls; ++i) {
      if (notifier.RearmValue() && probe.ReadThrough(notifier.valueKey())) {
        held += ConditionHolds(condition, probe.GetSnapshot()) ? 1 : 0;
      }
    }
    counting = false;
    if (held != polls) {
      std::fprintf(stderr, "%s: the condition does not hold after a wake\n", c.name);
      status = 1;
    }
    std::printf("reread %s %d %.2f\n", c.name, c.items, static_cast<double>(allocations) / polls);
  }
  return status;
}
