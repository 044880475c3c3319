// The shipped message files: every key the program asks for is there with
// the number of values it is given, and every format fits its arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/dialogs.h"
#include "config/errorlog.h"
#include "config/nls.h"

namespace {

// One item the program asks for: its section, its name, the number of $n values the program
// passes, and its format signature.
struct Key {
  const char* section;
  const char* item;
  // Must equal the item's SubstitutionCount, because a request with another count gets the error
  // text instead.
  int values;
  // printf arguments for items used as formats (the comment's own come
  // after); nullptr for texts shown as they are.
  const char* signature;
};

// A signature of "" marks an item that is used as a format but takes no conversions of its own.
// nullptr marks plain text, and for those with no values the test demands that no conversion
// appear at all.
const Key kKeys[] = {
    {"Error", "Error", 0, "sd"},
    {"Error", "ErrorWithRc", 0, "sdd"},
    {"Error", "ErrorWithComment", 1, "sd"},
    {"Error", "DisplayError", 0, "sd"},
    {"Error", "DisplayStatus", 0, "sd"},
    {"Error", "MemoryError", 0, "sdd"},
    {"Error", "SoftwareError", 1, "sd"},
    {"Error", "NoHelpError", 1, nullptr},
    {"Error", "NoAdapters", 0, nullptr},
    {"Error", "ShortTransactionError", 0, "ss"},
    {"Error", "TransactionError", 0, "ssds"},
    {"Error", "FullTransactionError", 0, "sdssds"},
    {"Error", "ShortVpdTransactionError", 0, "sss"},
    {"Error", "VpdTransactionError", 0, "sssds"},
    {"Error", "FullVpdTransactionError", 0, "sdsssds"},
    {"Error", "DsbResult", 0, nullptr},
    {"Error", "NetworkResult", 0, nullptr},
    {"Error", "ApplicationResult", 0, nullptr},
    {"Screen", "ExitPrompt", 0, nullptr},
    {"Screen", "SelectPrompt", 0, nullptr},
    {"Screen", "InsertPrompt", 0, nullptr},
    {"Screen", "DeletePrompt", 0, nullptr},
    {"Screen", "HelpPrompt", 0, nullptr},
    {"Screen", "SetMasterPrompt", 0, nullptr},
    {"Screen", "FormatPrompt", 0, nullptr},
    {"Screen", "CertifyPrompt", 0, nullptr},
    {"Screen", "ServiceModePrompt", 0, nullptr},
    {"Screen", "DiagPrompt", 0, nullptr},
    {"Screen", "InitSurfPrompt", 0, nullptr},
    {"Screen", "InitSurfCheckPrompt", 0, nullptr},
    {"Screen", "InvalidPrompt", 0, nullptr},
    {"Screen", "OkayPrompt", 0, nullptr},
    {"Screen", "PublicPrompt", 0, nullptr},
    {"Screen", "PrivatePrompt", 0, nullptr},
    {"Screen", "NoAccessPrompt", 0, nullptr},
    {"Screen", "FlashOnPrompt", 0, nullptr},
    {"Screen", "FlashOffPrompt", 0, nullptr},
    {"Screen", "XcmpPrompt", 0, nullptr},
    {"Screen", "ModAttPrompt", 0, nullptr},
    {"Screen", "RenamePrompt", 0, nullptr},
    {"Screen", "RefreshPrompt", 0, nullptr},
    {"Screen", "HelpHeader", 0, nullptr},
    {"Screen", "HelpSubHeader", 0, nullptr},
    {"Screen", "HelpNotAvailable", 0, nullptr},
    {"Screen", "ErrorHeader", 0, nullptr},
    {"Screen", "ErrorSubHeader", 0, nullptr},
    {"Screen", "StatusHeader", 0, nullptr},
    {"Screen", "StatusSubHeader", 0, nullptr},
    {"Screen", "ConfirmationHeader", 0, nullptr},
    {"Screen", "Yes", 0, nullptr},
    {"Screen", "No", 0, nullptr},
    {"Screen", "MainMenuHeader", 0, nullptr},
    {"Screen", "MainMenuSubHeader", 0, nullptr},
    {"Screen", "AdapterListItem", 0, nullptr},
    {"Screen", "EventLog", 0, nullptr},
    {"Screen", "DumpCfgItem", 0, nullptr},
    {"Screen", "ServiceAidsItem", 0, nullptr},
    {"Screen", "AboutItem", 0, nullptr},
    {"Screen", "ConfirmExit", 0, nullptr},
    {"Screen", "ConfirmExitComments", 0, nullptr},
    {"Screen", "NotAvailableHeader", 0, nullptr},
    {"Screen", "NotAvailableSubHeader", 0, nullptr},
    {"Screen", "NotAvailableText", 0, nullptr},
    {"Screen", "AboutHeader", 0, nullptr},
    {"Screen", "AboutSubHeader", 0, nullptr},
    {"Screen", "CompiledAt", 0, "ss"},
    {"Screen", "InputHeader", 0, nullptr},
    {"Screen", "InputSubHeader", 0, nullptr},
    {"Screen", "AdapterHeader", 0, "s"},
    {"Screen", "ResourceListHeader", 1, nullptr},
    {"Screen", "CandidateListHeader", 1, nullptr},
    {"Screen", "ComponentListHeader", 1, nullptr},
    {"Screen", "Trx_Dsb_CardDead", 0, nullptr},
    {"Screen", "Trx_Dsb_Aborted", 0, nullptr},
    {"Screen", "Trx_Dsb_Failure", 0, nullptr},
    {"Screen", "Trx_Dsb_NoAdapter", 0, nullptr},
    {"Screen", "Trx_Dsb_Other_Short", 1, nullptr},
    {"Screen", "Trx_Network_Other_Short", 1, nullptr},
    {"Screen", "Trx_App_NotReachedPeer", 0, nullptr},
    {"Screen", "Trx_App_Nvram", 0, nullptr},
    {"Screen", "Trx_App_Formatting", 0, nullptr},
    {"Screen", "Trx_App_NotOpen", 0, nullptr},
    {"Screen", "Trx_App_BadHandle", 0, nullptr},
    {"Screen", "Trx_App_Open", 0, nullptr},
    {"Screen", "Trx_App_NotSupported", 0, nullptr},
    {"Screen", "Trx_App_NeedsFormatting", 0, nullptr},
    {"Screen", "Trx_App_LogOpen", 0, nullptr},
    {"Screen", "Trx_App_NotInTable", 0, nullptr},
    {"Screen", "Trx_App_HardwareError", 0, nullptr},
    {"Screen", "Trx_App_Failure", 0, nullptr},
    {"Screen", "Trx_App_Unknown", 0, nullptr},
    {"Screen", "Trx_App_NameExists", 0, nullptr},
    {"Screen", "Trx_App_BadComponents", 0, nullptr},
    {"Screen", "Trx_App_Conflict", 0, nullptr},
    {"Screen", "Trx_App_OutOfLimits", 0, nullptr},
    {"Screen", "Trx_App_Other_Short", 1, nullptr},
    {"Error", "EL_NoErrorLogger", 0, ""},
    {"Error", "EL_BadBinaryFile", 0, ""},
    {"Error", "EL_BadUserFile", 0, "s"},
    {"Error", "EL_AnalysisError", 0, ""},
    {"Error", "EL_ViewLogError", 0, ""},
    {"Error", "EL_FixError", 0, "s"},
    {"Error", "EL_NoFixError", 0, "s"},
    {"Error", "EL_NoEntries", 0, ""},
    {"Error", "EL_BadDeviceId", 0, "s"},
    {"Error", "EL_ReportNameTooLong", 0, "s"},
    {"Error", "EL_QRunningError", 0, ""},
    {"Error", "EL_ReturnedError", 0, "sdd"},
    {"Error", "ReadFileOpenError", 0, "ss"},
    {"Error", "ReadFileError", 0, "s"},
    {"Screen", "EL_Running", 0, nullptr},
    {"Screen", "EL_AnalysisStatus", 0, nullptr},
    {"Screen", "EL_AnalysisNoErrors", 0, nullptr},
    {"Screen", "EL_NoEntries", 0, nullptr},
    {"Screen", "EL_ViewLogStatus", 0, nullptr},
    {"Screen", "EL_ViewLogSuccess", 1, nullptr},
    {"Screen", "EL_TerminateSuccess", 0, nullptr},
    {"Screen", "EL_TerminateFailure", 0, nullptr},
    {"Screen", "GetViewFile", 0, nullptr},
    {"Screen", "GetProxyTimeout", 0, nullptr},
    {"Screen", "WrongReplyTimeout", 0, nullptr},
    {"Screen", "DefaultViewFileName", 0, nullptr},
    {"Screen", "ConfirmFix", 0, nullptr},
    {"Screen", "ConfirmFixComments", 1, nullptr},
    {"Screen", "ConfirmKillErrorLog", 0, nullptr},
    {"Screen", "ConfirmKillErrorLogComments", 0, nullptr},
    {"Error", "DiagNoAdapterError", 0, "s"},
    {"Error", "DiagGeneralError", 0, "s"},
    {"Error", "DiagHealthCheckError", 0, "s"},
    {"Error", "DiagHealthCheckSenseError", 0, "ss"},
    {"Error", "DiagPowerFaults", 0, "ss"},
    {"Error", "DiagAdapResetError", 0, "s"},
    {"Error", "DiagDiskTestError", 0, "ss"},
    {"Error", "WriteFileOpenError", 0, "ss"},
    {"Screen", "GetDumpFile", 0, nullptr},
    {"Screen", "DefaultDumpFileName", 0, nullptr},
    {"Screen", "DumpLogStatus", 0, nullptr},
    {"Screen", "DumpLogSuccess", 1, nullptr},
    {"Screen", "DumpAdapter", 0, nullptr},
    {"Screen", "DumpAdapterVpd", 0, nullptr},
    {"Screen", "DumpManagingFilter", 0, nullptr},
    {"Screen", "DumpDisplayName", 0, nullptr},
    {"Screen", "DumpRealName", 0, nullptr},
    {"Screen", "DumpStatus1", 0, nullptr},
    {"Screen", "DumpNode", 0, nullptr},
    {"Screen", "DumpDiskNumber", 0, nullptr},
    {"Screen", "DumpDetail", 0, nullptr},
    {"Screen", "DumpStatus2", 0, nullptr},
    {"Screen", "DumpCapacity", 0, nullptr},
    {"Screen", "DumpComponents", 0, nullptr},
    {"Screen", "DumpHardwareInquiry", 0, nullptr},
    {"Screen", "DumpHardwareStatus", 0, nullptr},
    {"Screen", "DumpHopCounts", 0, nullptr},
    {"Screen", "DumpDiskVpd", 0, nullptr},
    {"Screen", "RunAdapCDiag", 2, nullptr},
    {"Screen", "AdapCDiagAnalyseError", 2, nullptr},
    {"Screen", "AdapCDiagSuccess", 1, nullptr},
    {"Screen", "ConfirmAdapNCDiag", 0, nullptr},
    {"Screen", "ConfirmAdapNCComments", 0, nullptr},
    {"Screen", "RunAdapNCDiag", 2, nullptr},
    {"Screen", "DiagSleeping", 1, nullptr},
    {"Screen", "AdapNCDiagSuccess", 1, nullptr},
    {"Screen", "InterceptFormat", 1, nullptr},
    {"Screen", "RefuseFormatMessage", 1, nullptr},
    {"Screen", "RefuseServiceModeMessage", 1, nullptr},
    {"Screen", "RefuseInitSurfMessage", 1, nullptr},
    {"Screen", "GetFormatBlockSize", 0, nullptr},
    {"Screen", "WrongBlockSize", 0, nullptr},
    {"Screen", "QuestionBlockLrcTitle", 0, nullptr},
    {"Screen", "QuestionBlockLrcQuestion", 0, nullptr},
    {"Screen", "QuestionBlockLrcText", 0, nullptr},
    {"Screen", "QuestionQuickFormatTitle", 0, nullptr},
    {"Screen", "QuestionQuickFormatQuestion", 0, nullptr},
    {"Screen", "QuestionQuickFormatText", 0, nullptr},
    {"Screen", "ConfirmFormat", 0, nullptr},
    {"Screen", "ConfirmFormatComments", 1, nullptr},
    {"Screen", "MultiServiceModeError", 2, nullptr},
    {"Screen", "ConfirmWrap", 0, nullptr},
    {"Screen", "ConfirmWrapComments", 1, nullptr},
    {"Screen", "ConfirmInitSurf", 0, nullptr},
    {"Screen", "ConfirmInitSurfComments", 1, nullptr},
    {"Screen", "InitSurfCheckHeader", 0, nullptr},
    {"Screen", "InitSurfCheckIncomplete", 1, nullptr},
    {"Screen", "InitSurfCheckOk", 1, nullptr},
    {"Screen", "InitSurfCheckReadFail", 1, nullptr},
    {"Screen", "ConfirmDiskDiag", 0, nullptr},
    {"Screen", "ConfirmDiskDiagComments", 1, nullptr},
    {"Screen", "RunDiskDiag", 1, nullptr},
    {"Screen", "DiskDiagSuccess", 1, nullptr},
    {"Screen", "AdapterVpd_PN", 0, nullptr},
    {"Screen", "AdapterVpd_FN", 0, nullptr},
    {"Screen", "AdapterVpd_SN", 0, nullptr},
    {"Screen", "AdapterVpd_EC", 0, nullptr},
    {"Screen", "AdapterVpd_MF", 0, nullptr},
    {"Screen", "AdapterVpd_RL", 0, nullptr},
    {"Screen", "AdapterVpd_DD", 0, nullptr},
    {"Screen", "AdapterVpd_LL", 0, nullptr},
    {"Screen", "AdapterVpd_DS", 0, nullptr},
    {"Screen", "ReportPlace", 2, nullptr},
    {"Screen", "FilterT", 0, nullptr},
};

// The shipped cfgmenu.nls sections Error and Screen and cfghelp.nls section Help are loaded once
// for the whole suite, with WIN and PC defined as in the reader's own tests. Everything stays
// loaded across the tests and is closed only after the last one.
class ShippedFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    NLS_Define("WIN");
    NLS_Define("PC");
    // An ASSERT here ends the set-up function at the first file that fails to load, and every
    // later lookup then finds nothing.
    ASSERT_EQ(NLS_OpenPath(SSA_DATA_DIR "/cfgmenu.nls", "Error"), 1);
    ASSERT_EQ(NLS_OpenPath(SSA_DATA_DIR "/cfgmenu.nls", "Screen"), 1);
    ASSERT_EQ(NLS_OpenPath(SSA_DATA_DIR "/cfghelp.nls", "Help"), 1);
  }
  static void TearDownTestSuite() {
    NLS_Close();
    NLS_Undefine();
  }
};

// For each key the item must exist, take the stated number of values, be well formed, and expand
// to text that is neither empty nor the error text. Where the table gives a signature, the
// expanded text must match it.
TEST_F(ShippedFiles, EveryKeyTheProgramNamesResolvesWithItsValueCount) {
  for (const Key& k : kKeys) {
    const NlsItem* item = GetNLS_Item(k.section, k.item, NLS_Sections());
    ASSERT_NE(item, nullptr) << k.section << "/" << k.item;
    EXPECT_EQ(item->SubstitutionCount, k.values) << k.item;
    EXPECT_TRUE(item->wellFormed) << k.item;
    // Nine values cover more than any key takes, and only the first k.values are read.
    // Substituting "value" brings in no '%', so the signature seen is the item's own.
    const char* values[9] = {"value", "value", "value", "value", "value", "value", "value", "value", "value"};
    // Static keeps the kNlsBufferSize bytes off the stack and reuses them for every key.
    static char buffer[kNlsBufferSize];
    const std::string text = GetNLS_Text(buffer, k.section, k.item, k.values, values);
    EXPECT_NE(text, kNlsErrorText) << k.item;
    EXPECT_FALSE(text.empty()) << k.item;
    if (k.signature) {
      EXPECT_EQ(FormatSignature(text.c_str()), k.signature) << k.item;
    } else if (k.values == 0) {
      // Shown as it stands: a conversion there would show as typed.
      EXPECT_EQ(FormatSignature(text.c_str()), "") << k.item;
    }
  }
}

// Walks every loaded section and every item in it through the circular QUE lists. Each walk ends
// on returning to its head: NLS_Sections() for sections and the section's own items for items.
TEST_F(ShippedFiles, EveryItemOfEverySectionExpands) {
  char buffer[kNlsBufferSize];
  int items = 0;
  for (QUE* s = NLS_Sections()->next; s != NLS_Sections(); s = s->next) {
    // The casts take each QUE link as the start of its section or item, so the link must be the
    // first member of both.
    auto* section = reinterpret_cast<NlsSection*>(s);
    for (QUE* i = section->items.next; i != &section->items; i = i->next) {
      auto* item = reinterpret_cast<NlsItem*>(i);
      ++items;
      EXPECT_TRUE(item->wellFormed) << item->name;
      const char* values[9] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
      // Each item is given its own SubstitutionCount of values, so a well-formed item always gets
      // the count it asks for.
      const std::string text = GetNLS_Text(buffer, section->name, item->name, item->SubstitutionCount, values);
      EXPECT_EQ(text.find(kNlsErrorText), std::string::npos) << section->name << "/" << item->name;
      // A line break at the end would be drawn as a character of its own.
      EXPECT_TRUE(text.empty() || text.back() != '\n') << section->name << "/" << item->name;
      // Help panels and screen lines fit a window line.
      size_t start = 0;
      // `start <= size` checks the text after the last '\n' too, and an empty text as one line of
      // length 0. Example "ab\ncd": end 2 gives 2, start 3; end 5 gives 2, start 6 ends the loop.
      while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        EXPECT_LE(end - start, 63u) << item->name;
        start = end + 1;
      }
    }
  }
  // If nothing were loaded, the loops would check nothing and pass, so a lower bound on the items
  // seen is required.
  EXPECT_GT(items, 150);
}

// The input screen shows at most 32 characters of its prompt.
TEST_F(ShippedFiles, InputPromptsFitTheInputScreen) {
  // GetDiskNumber is not in kKeys and is checked only here.
  for (const char* item : {"GetProxyTimeout", "GetViewFile", "GetDumpFile", "GetDiskNumber", "GetFormatBlockSize"})
    EXPECT_LE(std::strlen(NLS_Text("Screen", item, 0)), 32u) << item;
}

// Every index from 1 to kHelpPanels-1 must name an item of the Help section.
TEST_F(ShippedFiles, AllHelpPanelsArePresent) {
  // Index 0 names the bad-index case and has no panel of its own: a request
  // for it shows "HelpNotAvailable".
  EXPECT_EQ(GetNLS_Item("Help", HelpKeys[0], NLS_Sections()), nullptr);
  for (int i = 1; i < kHelpPanels; ++i) {
    EXPECT_NE(GetNLS_Item("Help", HelpKeys[i], NLS_Sections()), nullptr) << HelpKeys[i];
  }
}

// Each comment becomes the one value of SoftwareError. The expanded text must show SoftwareError's
// own "sd" followed by the comment's conversions, so that the arguments passed after it line up.
// Trace: " ErrorIndex %d" must give "sdd", and "Help section" just "sd".
TEST_F(ShippedFiles, CommentsOfTheLogFitTheirItems) {
  // The comments the program passes to ErrorWithComment and SoftwareError.
  const char* comments[] = {"Help section", " ErrorIndex %d", " string: \n\"%s\"\n", "Invalid Help Index requested (%d)",
                            "Invalid StatusCommand - %d", "Invalid return from Confirm Panel - %d",
                            "Invalid ScreenType - %d"};
  for (const char* comment : comments) {
    const std::string text = NLS_Text("Error", "SoftwareError", 1, comment);
    // FormatSignature of the comment alone gives the part that must follow "sd", e.g. "s" for the
    // string comment.
    EXPECT_EQ(FormatSignature(text.c_str()), "sd" + FormatSignature(comment)) << comment;
  }
}

}  // namespace
