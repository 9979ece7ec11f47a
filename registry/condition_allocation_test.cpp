// A watch polls for hours: a poll of a condition of any type must not touch
// the heap. Every allocation of this test program is counted here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/constants.h"
#include "registry/condition.h"
#include "registry/registry_probe.h"
#include "tests/fake_platform.h"

namespace {
// Atomic because the replaced operators serve the whole program, whichever thread allocates. The
// total includes the test framework's own allocations, so the test works with differences.
std::atomic<long> heapAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++heapAllocations;
  // malloc(0) may return null, so an empty request asks for one byte; a null result then means
  // that memory ran out.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Memory from the operator above came from malloc, so both forms of delete have to give it back
// with free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace tolvaren {
namespace {

// One value that every key holds, served without the fake's call record.
class SteadyRegistry : public FakePlatform {
 public:
  SteadyRegistry(std::uint32_t type, std::string data) : type_(type), data_(std::move(data)) {}

  long RegOpenKeyExW(RegistryRoot, const std::u16string&, KeyHandle* key) override {
    *key = KeyHandle{0x10};
    return win::kErrorSuccess;
  }
  long RegQueryValueExW(KeyHandle, const std::u16string&, std::uint32_t* type, std::uint8_t* data,
                        std::uint32_t* size) override {
    *type = type_;
    // On entry `*size` is the room the caller has; data that does not fit is refused before a byte
    // is copied.
    if (data_.size() > *size) return win::kErrorMoreData;
    std::memcpy(data, data_.data(), data_.size());
    *size = static_cast<std::uint32_t>(data_.size());
    return win::kErrorSuccess;
  }
  long RegCloseKey(KeyHandle) override { return win::kErrorSuccess; }

 private:
  std::uint32_t type_;
  std::string data_;
};

TEST(ConditionAllocationTest, PollsStayOffTheHeap) {
  struct Case {
    const char* name;
    KeyType type;
    std::string data;
    std::u16string value;
  };
  // The text for 2048 bytes of 0x7E, as many as the BINARY value below holds, at three characters
  // a byte.
  std::u16string binary;
  for (int i = 0; i < 2048; ++i) binary += u"7e ";
  const Case cases[] = {
      {"STRING", KeyType::kString, Utf16Bytes(std::u16string(u"a long connection state\0", 24)),
       u"a long connection state"},
      {"DWORD", KeyType::kDword, DwordBytes(0xFFFFFFFF), u"-1"},
      {"DWORD hexadecimal", KeyType::kDword, DwordBytes(0x1F), u"0x1f"},
      {"EXPAND_STRING", KeyType::kExpandString,
       Utf16Bytes(std::u16string(u"%ProgramFiles%\\Vendor\\tool.exe\0", 31)),
       u"%ProgramFiles%\\Vendor\\tool.exe"},
      {"QWORD", KeyType::kQword, DwordBytes(0xFFFFFFFF) + DwordBytes(0xFFFFFFFF), u"-1"},
      {"QWORD hexadecimal", KeyType::kQword, DwordBytes(0) + DwordBytes(1), u"0x100000000"},
      {"BINARY", KeyType::kBinary, std::string(2048, '\x7E'), binary},
      {"MULTI_STRING", KeyType::kMultiString,
       Utf16Bytes(std::u16string(u"first\0second\0third\0\0", 20)), u";:first;second;third"},
  };
  for (const Case& c : cases) {
    SteadyRegistry registry(static_cast<std::uint32_t>(c.type), c.data);
    KeyCondition condition;
    condition.keyNameSet = true;
    condition.keyName = u"HKEY_LOCAL_MACHINE\\Software\\Tolvaren\\Watched\\ConnectionState";
    condition.keyStateSet = true;
    condition.keyState = KeyState::kExists;
    condition.keyTypeSet = true;
    condition.keyType = c.type;
    condition.keyValueSet = true;
    condition.keyValue = c.value;
    RegistryProbe probe;
    probe.Open(condition.keyName);

    const int polls = 100;
    int held = 0;
    // Read after the expected value was assigned and the probe opened, so allocations made by that
    // setup do not count.
    const long before = heapAllocations;
    for (int i = 0; i < polls; ++i) {
      // Reopening is part of the measured stretch, so reading the value must stay off the heap as
      // well as comparing it.
      probe.Reopen();
      if (ConditionHolds(condition, probe.GetSnapshot())) ++held;
    }
    // Taken before the expectations, which may allocate themselves.
    const long allocations = heapAllocations - before;
    // All 100 polls have to hold; otherwise a comparison that gave up early could pass as one
    // without allocations.
    EXPECT_EQ(held, polls) << c.name;
    EXPECT_EQ(allocations, 0) << c.name;
  }
}

}  // namespace
}  // namespace tolvaren
