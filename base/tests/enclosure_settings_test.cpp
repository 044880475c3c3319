// Request 580 in this process against the simulator, on a clock that moves
// only when slept on (a busy enclosure is retried for minutes): a write that
// the enclosure refuses is reported with the adapter's result, and nothing
// after it is sent.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "appfw/ipcmessage.h"
#include "base/dispatcher.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "ssalibrary/enclosure.h"
#include "ssalibrary/tests/enclosure_hw.h"
#include "ssalibrary/tests/simfixture.h"

namespace {

// E1 is read and written through D1 in slot 1; D4 sits in slot 5, which
// cards 8 and 9 bypass.
using ssatest::kEnclosureE1;
using ssatest::kEnclosureHardware;

class EnclosureSettingsTest : public ssatest::SimTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(kEnclosureHardware)); }

  struct Reply {
    uint32_t status = 0;
    RequestStatus detail;
    std::string field;
  };
  // Request `code` for E1 through node 11's adapter, with `record` as the
  // fifth field when given.
  Reply Ask(uint32_t code, const std::string* record = nullptr) {
    IpcMessage m(code);
    uint8_t word[4];
    plat::StoreLE32(word, 11);
    m.AddParam(word, 4);
    plat::StoreLE32(word, 1);
    m.AddParam(word, 4);
    const uint8_t uid[8] = {};
    m.AddParam(uid, 8);
    m.AddParam(kEnclosureE1, 8);
    if (record) m.AddParam(record->data(), static_cast<uint32_t>(record->size()));
    StorBaseDispatch(&m);
    Reply r;
    r.status = m.Status();
    if (m.ReplyParamCount() > 0) {
      r.field.assign(static_cast<const char*>(m.ReplyParam(0)), m.ReplyParamSize(0));
      if (r.status != 0) r.detail = RequestStatus::FromWire(r.field.data(), static_cast<uint32_t>(r.field.size()));
    }
    return r;
  }
  CDrawerEnclosure Current() {
    const Reply r = Ask(REQ_ENCLOSURE);
    CDrawerEnclosure e;
    EXPECT_EQ(r.status, 0u);
    EXPECT_TRUE(e.Unpack(reinterpret_cast<const uint8_t*>(r.field.data()),
                         reinterpret_cast<const uint8_t*>(r.field.data()) + r.field.size(), 0));
    return e;
  }
  static std::string Packed(CDrawerEnclosure& e) {
    std::string b(e.PackedSize(0), '\0');
    uint32_t size = 0;
    e.Pack(reinterpret_cast<uint8_t*>(b.data()), size, nullptr);
    b.resize(size);
    return b;
  }
  // The simulator's listing without the generation code, which every
  // refused write may move on.
  std::string Listing() {
    return std::regex_replace(Control("enclosures"), std::regex(" generation=[0-9]+"), "");
  }
};

}  // namespace

TEST_F(EnclosureSettingsTest, ARefusedWriteIsReportedAndNothingAfterItIsSent) {
  const struct Case {
    const char* what;
    const char* fault;
    bool onlyId;  // the record asks for a new ID alone
    uint32_t code;
    int16_t detail;
  } cases[] = {
      // The thresholds are refused: neither the bypass modes nor the ID
      // (whose page carries no generation code) follow.
      {"stale generation", "fault generation enclosure=E1 count=1", false, 5, -17},
      // The ID's page is busy through all nine attempts.
      {"busy", "fault ses-busy node=11 page=4 result=-14 count=9", true, 5, -14},
      {"taken", nullptr, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDrawerEnclosure wanted = Current();
    if (!c.onlyId) {
      wanted.GetTemperature().SetHighWarningThreshold(40);
      wanted.SetBypassMode(4, 8, 1);
    }
    wanted.SetEnclosureId("NEW1");
    const std::string record = Packed(wanted);
    const std::string before = Listing();
    if (c.fault) {
      ASSERT_EQ(Control(c.fault), "ok\n");
    }
    const Reply r = Ask(REQ_ENCLOSURE_SETTINGS, &record);
    EXPECT_EQ(r.status, c.code);
    if (c.code != 0) {
      EXPECT_EQ(r.detail.Code, c.code);
      EXPECT_EQ(static_cast<int16_t>(r.detail.Detail), c.detail);
      EXPECT_EQ(Listing(), before);
      Control("clear");
      continue;
    }
    EXPECT_TRUE(r.field.empty());
    CDrawerEnclosure after = Current();
    EXPECT_STREQ(after.GetEnclosureId(), "NEW1");
    EXPECT_EQ(after.GetTemperature().GetHighWarningThreshold(), 40);
    EXPECT_EQ(after.GetBypass(4)->GetForcedMode(), 8u);
    EXPECT_EQ(after.GetEntity(4)->GetStatusCode(), 33u);  // D4, bypassed
  }
}
