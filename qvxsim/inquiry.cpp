// Op 15: SCSI INQUIRY passed through to a disk of the 'D' filter: the
// standard inquiry data and the vital product data pages 3 (servo microcode
// level) and 0x80 (unit serial number).
#include "devices.h"
#include "iacl.h"
#include "results.h"
#include "views.h"

namespace qvxsim {

namespace {

// Byte 4 holds the length after the first five bytes: 164 - 5 = 159.
constexpr uint32_t kStandardLength = 164;
constexpr uint32_t kPageLength = 40;
constexpr uint8_t kEnclosureServices = 0x40;

// Copies the text's bytes without a terminator; the rest of the field stays zero.
void Put(std::vector<uint8_t>& data, size_t at, const std::string& text) {
  std::memcpy(data.data() + at, text.data(), text.size());
}

}  // namespace

std::vector<uint8_t> StandardInquiry(const SimDisk& d) {
  std::vector<uint8_t> data(kStandardLength, 0);
  data[0] = 0;  // direct-access device
  data[2] = 2;
  data[3] = 2;
  data[4] = kStandardLength - 5;
  if (d.ses) data[6] = kEnclosureServices;
  Put(data, 8, d.vendor);
  Put(data, 16, d.product);
  Put(data, 32, d.codeLevel);
  Put(data, 50, d.altRam);
  Put(data, 102, d.date);
  return data;
}

void InquiryPassThrough(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (r.letter != 'D') {
    cmd.application = result::kBadRequest;
    return;
  }
  if (!HasNamedFilter(a, cmd, r)) return;
  char serial[16];
  // The parameter must reach 24 bytes, because bytes 20 and 21 (EVPD flag, page code) are read
  // after the serial at +4.
  if (!ParmSerial(cmd, 24, 4, serial)) return;
  const std::vector<Listed> disks = FilterList(w, a, 'D');
  const Listed* l = FindListed(disks, serial);
  if (!l) {
    cmd.application = result::kNoSuchResource;
    return;
  }
  const SimDisk& d = w.disks[l->ref.index];
  // A disk that does not answer is refused before its page is even looked at.
  if (!d.Answers()) {
    cmd.application = result::kDiskFailed;
    return;
  }
  const uint8_t evpd = cmd.parm.Get8(20);
  const uint8_t page = cmd.parm.Get8(21);
  std::vector<uint8_t> data;
  // Only three pairs are answered: {0,0} standard data, {1,3} servo level, {1,0x80} serial; any
  // other pair, such as {0,3}, is a bad request.
  if (evpd == 0 && page == 0) {
    data = StandardInquiry(d);
  } else if (evpd == 1 && page == 3) {
    data.assign(kPageLength, 0);
    data[1] = 3;
    data[3] = kPageLength - 4;
    Put(data, 36, d.servo);
  } else if (evpd == 1 && page == 0x80) {
    data.assign(kPageLength, 0);
    data[1] = 0x80;
    // Page 0x80 gives a fixed length of 16, the serial at byte 4.
    data[3] = 16;
    Put(data, 4, d.driveSerial);
  } else {
    cmd.application = result::kBadRequest;
    return;
  }
  IaclAnswer(cmd, r.opcode, data.data(), static_cast<uint32_t>(data.size()));
}

}  // namespace qvxsim
