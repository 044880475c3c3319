// Attribute descriptors, the resource view and the attribute form against
// the simulator in this process; descriptors the simulator does not offer
// are put into the cache as an adapter could send them.
#include <gtest/gtest.h>

#include <cstring>

#include "config/attributeform.h"
#include "config/transaction.h"
#include "config/raidactions.h"
#include "config/viewscreens.h"
#include "resourcefixture.h"

namespace cfgtest {
namespace {

constexpr uint32_t kPowerOfTwo = 1u << 29;

// SDS data: limits and descriptors {id, size, offset, min, max, default,
// step, flags}.
std::vector<uint8_t> Sds(uint8_t least, uint8_t most, const std::vector<SdsField>& fields) {
  std::vector<uint8_t> out(4 + 24 * fields.size(), 0);
  out[0] = least;
  out[1] = most;
  out[3] = static_cast<uint8_t>(fields.size());
  uint8_t* e = out.data() + 4;
  for (const SdsField& f : fields) {
    e[0] = f.id;
    e[1] = f.size;
    std::memcpy(e + 2, &f.offset, 2);
    std::memcpy(e + 4, &f.minimum, 4);
    std::memcpy(e + 8, &f.maximum, 4);
    std::memcpy(e + 12, &f.defaultValue, 4);
    std::memcpy(e + 16, &f.step, 4);
    std::memcpy(e + 20, &f.flags, 4);
    e += 24;
  }
  return out;
}

struct Row {
  int32_t id;
  uint32_t flags;
  std::string text;
  std::string value;
};

std::vector<Row> Rows(const ScreenData& block) {
  std::vector<Row> out;
  MENU* menu = block.pMenu;
  for (QUE* q = menu->menuItems.next; q != &menu->menuItems; q = q->next) {
    const auto* item = reinterpret_cast<const MENUITEM*>(q);
    out.push_back({item->id, item->flags, item->text, item->value});
  }
  return out;
}

std::string Texts(const std::vector<Row>& rows) {
  std::string out;
  for (const Row& r : rows) out += r.text + (r.value.empty() ? "" : "[" + r.value + "]") + "\n";
  return out;
}

TEST(SdsCheck, ValuesAreCheckedInTheirOrder) {
  const struct {
    uint32_t minimum, maximum, step, flags, value;
    const char* message;  // "" passes
  } cases[] = {
      {4, 64, 1, kPowerOfTwo, 16, ""},
      {4, 64, 1, kPowerOfTwo, 24, "Value violates PowerOfTwo check"},
      {4, 64, 1, kPowerOfTwo, 2, "Value is less than allowed minimum"},
      {4, 64, 1, kPowerOfTwo, 128, "Value is more than allowed maximum"},
      {4, 64, 1, kPowerOfTwo, 64, ""},
      {0, 100, 10, 0, 35, "Value violates step value"},
      {0, 100, 10, 0, 30, ""},
      // A step of 0 names no step; a minimum of 0 with the power-of-two
      // flag allows 0 alone, and the check ends.
      {0, 100, 0, 0, 37, ""},
      {0, 100, 1, kPowerOfTwo, 0, ""},
      {0, 100, 1, kPowerOfTwo, 4, "Value violates PowerOfTwo check"},
      {0xC0000000u, 0xFFFFFFFFu, 1, kPowerOfTwo, 0xC0000000u, ""},
      {0xC0000000u, 0xFFFFFFFFu, 1, kPowerOfTwo, 0xFFFFFFFFu, "Value violates PowerOfTwo check"},
  };
  for (const auto& c : cases) {
    SdsField f{9, 32, 0, c.minimum, c.maximum, 0, c.step, c.flags};
    std::string message;
    const int rc = CheckSdsValue(f, c.value, &message);
    EXPECT_EQ(rc, *c.message ? -4 : 0) << c.value;
    if (*c.message) {
      EXPECT_EQ(message, c.message) << c.value;
    }
  }
}

TEST(SdsCheck, FormValuesAreDecimalTextWithBlanks) {
  EXPECT_EQ(FormValue("  42      "), 42u);
  EXPECT_EQ(FormValue("          "), 0u);
  EXPECT_EQ(FormValue("4294967295"), 0xFFFFFFFFu);
  EXPECT_EQ(FormValue("9999999999"), 0xFFFFFFFFu);
}

using DiskVpd = ScreenTest;

TEST_F(DiskVpd, LinesFromTheInquiryAnswers) {
  std::vector<uint8_t> standard(110, ' '), page3(40, 0), page80(40, 0);
  std::memcpy(standard.data() + 8, "QVX     ", 8);
  std::memcpy(standard.data() + 16, "TKWM3    DRIVE S", 16);
  std::memcpy(standard.data() + 32, "1234", 4);
  std::memcpy(standard.data() + 50, "99", 2);
  std::memcpy(standard.data() + 102, "19991", 5);
  page3[3] = 36;
  std::memcpy(page3.data() + 36, "SV12", 4);
  std::memcpy(page80.data() + 4, "DRIVESERIAL00001", 16);
  const std::string full = DiskVpdLines(standard.data(), page3.data(), page80.data());
  EXPECT_NE(full.find("Drive serial number       : DRIVESERIAL00001 \n"), std::string::npos) << full;
  // The variant 'S' of that product type shows its code level's last two
  // characters from bytes 50 and 51.
  EXPECT_NE(full.find("Revision level            : 1299 \n"), std::string::npos) << full;
  EXPECT_NE(full.find("Date of manufacture       : 19991 \n"), std::string::npos);
  EXPECT_NE(full.find("Servo level               : SV12"), std::string::npos);

  page3[3] = 31;  // too short to hold the level
  EXPECT_NE(DiskVpdLines(standard.data(), page3.data(), nullptr).find("Servo level               : Not applicable"),
            std::string::npos);
  EXPECT_NE(DiskVpdLines(standard.data(), nullptr, nullptr).find(": Not available"), std::string::npos);
  std::memcpy(standard.data() + 8, "OTHER   ", 8);
  const std::string other = DiskVpdLines(standard.data(), page3.data(), page80.data());
  EXPECT_EQ(std::count(other.begin(), other.end(), '\n'), 2) << other;
  EXPECT_EQ(DiskVpdLines(nullptr, nullptr, nullptr), "The disk's vital product data could not be read.");
}

class RaidScreenTest : public ResourceFixture {
 protected:
  ResourceItem* First(char letter) {
    EXPECT_EQ(GenerateResourceList(letter, 11, &data.ResourceList), 0);
    return reinterpret_cast<ResourceItem*>(Que_First(&data.ResourceList.queue));
  }

  std::vector<Row> View(char letter, ResourceItem* item) {
    ScreenRecord record{1, PromptExit, {}};
    ScreenData block{};
    term.Keys({kEsc});
    EXPECT_EQ(ShowResourceView(&record, &block, letter, item, true), 0);
    std::vector<Row> rows = block.Status == InUse ? Rows(block) : std::vector<Row>{};
    RemoveResourceView(&block);
    RemoveActiveWindow();
    return rows;
  }

  std::vector<Row> Form(char letter, const uint8_t* block, const char* name, bool modify) {
    ScreenRecord record{1, PromptExit, {}};
    term.Keys({kEsc});
    EXPECT_EQ(ShowAttributeForm(&record, letter, 11, block, name, modify, true), 0);
    std::vector<Row> rows = Rows(FilterRdvData);
    RemoveActiveWindow();
    RemoveAttributeForm();
    return rows;
  }
};

TEST_F(RaidScreenTest, DescriptorsByIndexDefaultsAndNames) {
  ASSERT_TRUE(Start(System(4, "")));
  const int m = SdsFieldCount('K', 11);
  ASSERT_GT(m, 2);
  SdsField f{};
  ASSERT_EQ(SdsFieldByIndex('K', 1, 11, &f), 0);
  EXPECT_EQ(f.id, SdsBlockSize);
  // Past the count: refused and said so.
  EXPECT_EQ(SdsFieldByIndex('K', static_cast<uint32_t>(m) + 1, 11, &f), -1);
  EXPECT_NE(LogText().find("requested from Sds with only"), std::string::npos);
  // A count reaching past the answer is refused the same way.
  const std::vector<uint8_t> cut = Sds(1, 2, {{1, 16, 0, 512, 524, 512, 12, 0}});
  std::vector<uint8_t> lying = cut;
  lying[3] = 3;
  KeepSds('F', 11, lying.data(), static_cast<uint32_t>(lying.size()));
  EXPECT_EQ(SdsFieldByIndex('F', 1, 11, &f), 0);
  EXPECT_EQ(SdsFieldByIndex('F', 2, 11, &f), -1);

  uint8_t block[32] = {};
  ASSERT_EQ(SetSdsDefaults('K', 11, block), 0);
  uint32_t v = 0;
  ASSERT_EQ(GetSdsField('K', SdsBlockSize, 11, &v, block), 0);
  EXPECT_EQ(v, 512u);

  EXPECT_EQ(SdsFieldName(1), "Block size");
  EXPECT_EQ(SdsFieldName(44), "Hot spare pool number");
  EXPECT_EQ(SdsFieldName(51), "Field 51");

  // A missing field is logged with its own item; a check of it is -1.
  EXPECT_EQ(GetSdsField('K', 40, 11, &v, block), -1);
  EXPECT_NE(LogText().find("Field 40 is not described for filter K"), std::string::npos);
  std::string text;
  EXPECT_EQ(CheckFieldValue('K', 11, 40, 1, 0, &text), -1);
  EXPECT_NE(LogText().find("Not found - Field Type 40"), std::string::npos);
  // Only the first failure of a form builds its text.
  KeepSds('F', 11, cut.data(), static_cast<uint32_t>(cut.size()));
  EXPECT_EQ(CheckFieldValue('F', 11, 1, 600, 0, &text), -4);
  EXPECT_NE(text.find("The value of Block size is not accepted: 600."), std::string::npos) << text;
  EXPECT_NE(text.find("Value is more than allowed maximum."), std::string::npos) << text;
  std::string second;
  EXPECT_EQ(CheckFieldValue('F', 11, 1, 513, 1, &second), -4);
  EXPECT_TRUE(second.empty());
}

// Fields 1 (block size), 2 hidden, 3 never viewed, 4 read-only when
// modifying, 5 not offered when creating, 6 on/off, 7 in minutes.
std::vector<uint8_t> FlaggedSds(uint8_t most) {
  return Sds(1, most, {{1, 16, 0, 512, 524, 512, 12, 0},
                       {2, 8, 16, 0, 255, 2, 1, 1u << 27},
                       {3, 8, 24, 0, 255, 3, 1, 1u << 28},
                       {4, 8, 32, 0, 255, 4, 1, 1u << 31},
                       {5, 8, 40, 0, 255, 5, 1, 1u << 26},
                       {6, 3, 48, 0, 7, 5, 1, 1u << 3},
                       {7, 8, 56, 0, 255, 7, 1, (1u << 6) | (1u << 7)}});
}

TEST_F(RaidScreenTest, FormRowsByFlagAndMode) {
  ASSERT_TRUE(Start(System(4, "")));
  const std::vector<uint8_t> sds = FlaggedSds(16);
  KeepSds('K', 11, sds.data(), static_cast<uint32_t>(sds.size()));
  uint8_t block[32] = {};
  ASSERT_EQ(SetSdsDefaults('K', 11, block), 0);

  const std::vector<Row> create = Form('K', block, "NEWARRAY      ", false);
  EXPECT_EQ(Texts(create),
            "Serial number             : [NEWARRAY      ]\n"
            "Block size                : [512]\n"
            "Stripe size               : [3]\n"
            "Stretch size              : [4]\n"
            "Stride size               : [5]\n"
            "Hot spare enabled         : [7]\n");
  ASSERT_EQ(create.size(), 6u);
  EXPECT_EQ(create[0].id, 0);
  EXPECT_EQ(create[0].flags, 24u);
  EXPECT_EQ(create[1].id, 1);
  EXPECT_EQ(create[2].flags, 24u);

  const std::vector<Row> modify = Form('K', block, "SHOWN NAME", true);
  EXPECT_EQ(Texts(modify),
            "Serial number             : SHOWN NAME\n"
            "Block size                : [512]\n"
            "Stretch size              : 4\n"
            "Mode flags                : [5]\n"
            "Stride size               : [5]\n"
            "Hot spare enabled         : [7]\n");
  EXPECT_EQ(modify[2].flags, 4u);

  // With -h the hidden field is there too.
  NotHidden = 0;
  EXPECT_NE(Texts(Form('K', block, "X", true)).find("Disk number               : [2]"), std::string::npos);
  NotHidden = 1;

  // A fast-write cache has no name row, nor has a filter of no components.
  KeepSds('E', 11, sds.data(), static_cast<uint32_t>(sds.size()));
  EXPECT_EQ(Form('E', block, "", false)[0].id, 1);
  const std::vector<uint8_t> none = FlaggedSds(0);
  KeepSds('G', 11, none.data(), static_cast<uint32_t>(none.size()));
  EXPECT_EQ(Form('G', block, "", false)[0].id, 1);

  // A value outside its limits ends the build.
  block[0] = 1;
  block[1] = 0;
  ScreenRecord record{1, PromptExit, {}};
  EXPECT_EQ(ShowAttributeForm(&record, 'K', 11, block, "", false, true), -1);
  EXPECT_EQ(FilterRdvData.Status, Unused);
  EXPECT_NE(LogText().find(" field 1"), std::string::npos);
}

TEST_F(RaidScreenTest, ViewRowsOfAnArrayAndADisk) {
  ASSERT_TRUE(Start(System(6, "array R5 adapter=A1 kind=K members=D1,D2,D3\n")));
  ResourceItem* array = First('K');
  ASSERT_NE(array, nullptr);
  std::vector<Row> rows = View('K', array);
  std::string text = Texts(rows);
  EXPECT_NE(text.find("Serial number             : R5"), std::string::npos) << text;
  EXPECT_NE(text.find("Components                : 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Capacity                  : "), std::string::npos) << text;
  EXPECT_NE(text.find(" blocks ("), std::string::npos) << text;
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2].flags, 5u);
  EXPECT_EQ(rows.back().id, kViewComponentsItem);
  EXPECT_EQ(rows.back().flags, 0u);

  // A disk has no components and shows its inquiry data, read through the
  // adapter with the short answer areas.
  ResourceItem* disk = First('A');
  ASSERT_NE(disk, nullptr);
  engine.ClearTrace();
  rows = View('A', disk);
  text = Texts(rows);
  EXPECT_EQ(text.find("Components"), std::string::npos);
  EXPECT_NE(rows.back().id, kViewComponentsItem);
  EXPECT_NE(text.find("Vendor                    : "), std::string::npos) << text;
  EXPECT_NE(text.find("Drive serial number       : "), std::string::npos) << text;
  int inquiries = 0;
  for (const auto& e : Sent())
    if (TripleOf(e) == "2/101/6" && e.parm.size() == 24 && e.parm[0] == 15) ++inquiries;
  EXPECT_EQ(inquiries, 3);

  // Descriptors of their own: on/off with 5 shows On, units, fields that
  // are never viewed, hidden ones; no block size gives blocks alone.
  std::vector<uint8_t> sds = FlaggedSds(16);
  sds[4] = 9;  // field 1 becomes another id: the block size is not described
  KeepSds('K', 11, sds.data(), static_cast<uint32_t>(sds.size()));
  array = First('K');
  text = Texts(View('K', array));
  EXPECT_NE(text.find(" blocks\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(" blocks ("), std::string::npos) << text;
  EXPECT_EQ(text.find("Stripe size"), std::string::npos) << text;
  EXPECT_EQ(text.find("Disk number"), std::string::npos) << text;
  EXPECT_NE(text.find("Stretch size              : 0 "), std::string::npos) << text;
}

TEST_F(RaidScreenTest, OnOffAndUnitsInTheView) {
  ASSERT_TRUE(Start(System(6, "array R5 adapter=A1 kind=K members=D1,D2,D3\n")));
  // Field 6 (3 bits at 44) reads the simulator's rebuild priority, 4.
  std::vector<uint8_t> sds = Sds(3, 16, {{1, 16, 0, 512, 524, 512, 12, 0},
                                         {6, 3, 44, 0, 7, 0, 1, 1u << 3},
                                         {7, 8, 0, 0, 255, 0, 1, 1u << 6},
                                         {8, 8, 8, 0, 255, 0, 1, 1u << 0}});
  KeepSds('K', 11, sds.data(), static_cast<uint32_t>(sds.size()));
  const std::string text = Texts(View('K', First('K')));
  // The block size 512 sits in the first two bytes: its low byte is 0 and
  // its high byte 2.
  EXPECT_NE(text.find("Stride size               : On"), std::string::npos) << text;
  EXPECT_NE(text.find("Hot spare enabled         : 0 minutes"), std::string::npos) << text;
  EXPECT_NE(text.find("Hot spare exact size      : 2 Mb"), std::string::npos) << text;
  EXPECT_EQ(UnitText(1u << 3), "");
  EXPECT_EQ(UnitText((1u << 2) | (1u << 4)), "%");
  EXPECT_EQ(UnitText(1u << 7), "hours");
}

TEST_F(RaidScreenTest, ComponentCountCheck) {
  ASSERT_TRUE(Start(System(4, "")));
  const struct {
    char letter;
    uint32_t count;
    int rc;
  } cases[] = {{'K', 3, 0}, {'K', 2, -4}, {'K', 17, -4}, {'O', 4, 0}, {'O', 5, -4}, {'F', 16, 0}};
  for (const auto& c : cases) EXPECT_EQ(ComponentCountCheck(c.letter, 11, c.count), c.rc) << c.letter << c.count;
  EXPECT_NE(LogText().find("A resource of the kind RAID 10 Arrays cannot have 5 components."), std::string::npos)
      << LogText();
}

TEST_F(RaidScreenTest, TheSimulatorAnswersTheFormsStorcfgSends) {
  ASSERT_TRUE(Start("loop L1\nadapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 cache=1 "
                    "sic0=L1\ndisk D1 loop=L1\ndisk D2 loop=L1\ndisk D3 loop=L1\ndisk D4 loop=L1\n"
                    "disk D5 loop=L1\narray R5 adapter=A1 kind=K members=D1,D2,D3\n"
                    "attach D4 adapter=A1 number=1\n"));
  // A view asked with 12 bytes is cut to them and still a success.
  ResourceItem* array = First('K');
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(ComponentCount('K', array), 3);

  // A disk being formatted refuses its view with -24, its state (50) and
  // progress still in the answer.
  const std::string d5 = SerialOf("D5");
  ASSERT_EQ(IaclFormat(11, d5.c_str(), 512, 0), 0);
  clock.Advance(5000);
  uint8_t parm[20] = {};
  IaclHead(parm, 4, 'A', d5.c_str());
  uint8_t view[kViewAnswerSize] = {};
  TransactionRequest r;
  EXPECT_EQ(SendIaclRequest(11, parm, sizeof parm, view, sizeof view, &r), -1);
  EXPECT_EQ(r.ApplicationResult, -24);
  EXPECT_EQ(view[48], 50);
  EXPECT_EQ(view[49], 25);

  // A fast-write cache named by its disk's body and 'E', with the attached
  // disk as its component.
  ResourceItem* attached = First('C');
  ASSERT_NE(attached, nullptr);
  uint8_t block[32] = {};
  ASSERT_EQ(SetSdsDefaults('E', 11, block), 0);
  char name[16] = {};
  std::memcpy(name, attached->SerialNumber, 14);
  name[14] = 'E';
  char components[1][16] = {};
  std::memcpy(components[0], attached->SerialNumber, 16);
  ASSERT_EQ(IaclResourceCreate(11, 'E', name, block, components, 1), 0);
  EXPECT_NE(engine.Control("config").find("fastwrite " + std::string(name)), std::string::npos)
      << engine.Control("config");
}

}  // namespace
}  // namespace cfgtest
