// The security pages of the web server: the user list (page 20), one user
// with the addresses it may log in from (page 32), the form that creates or
// changes a user (page 21), and the trace file's page (34). They are pages of
// the page dispatcher like every other; the server installs them.
#pragma once

#include <cstdint>
#include <string>

class StorPages;

namespace web {

class SecurityRecord;

constexpr uint32_t kBadRecord = 5103;          // "Received an empty or corrupted security record."
constexpr uint32_t kNotAuthorised = 5104;
constexpr uint32_t kDeleteFailed = 5105;
constexpr uint32_t kRecordExists = 5107;
constexpr uint32_t kCreateFailed = 5108;
constexpr uint32_t kRecordNotFound = 5110;
constexpr uint32_t kPasswordFormat = 5113;     // "Wrong security record password format."
constexpr uint32_t kPasswordsDiffer = 5114;
constexpr uint32_t kAddressNotListed = 6823;
constexpr uint32_t kNoAddress = 6824;
constexpr uint32_t kAddressExists = 6825;
constexpr uint32_t kAddressFormat = 6826;
constexpr uint32_t kAddressLetters = 6827;
constexpr uint32_t kTraceNotLoaded = 6843;
constexpr uint32_t kBadName = 6846;

// Installs the pages into the dispatcher's table.
void InstallSecurityPages();

// "a.b.c.d" to the address number (first byte most significant): 0, 6826 or
// 6827. Text after the fourth number is ignored.
uint32_t ParseAddress(const char* text, uint32_t* address);
std::string AddressToText(uint32_t address);
// 0, 5103 for no name, 6846 for a character other than a letter or digit.
uint32_t CheckRecordName(const char* name);
// The password typed twice on the user form, before it is stored: 0; 5103
// when either is missing, empty or over 10 characters; 5114 when they
// differ; 5113 when it holds a star. The form shows every password as a
// mask of stars, so a star in what comes back is the mask, whole or edited
// in part, and storing it would set a password nobody typed.
uint32_t CheckNewPassword(const char* first, const char* second);

uint32_t SecurityPage(StorPages& page);
uint32_t SecurityModifyNew(StorPages& page);
uint32_t SecurityRecordViewPage(StorPages& page);
uint32_t TracePage(StorPages& page);

}  // namespace web
