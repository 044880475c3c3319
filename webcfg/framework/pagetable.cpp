/*
 * Holds the plug-in's fixed page descriptions, indexed by page id, and answers parent lookups over
 * them. Each entry names the page's parent, title string id, icon, page name and its action
 * buttons in display order, each button with the minimum access level it needs. Following parents
 * climbs from a detail page up to the adapter list; for example, disk view 6 goes to 2, then 1,
 * then 0, then kNoPage. The rows are read-only, so the table can be shared by every request
 * without locking.
 */
#include "webcfg/framework/pagetable.h"

// Row i must describe page id i, so rows are never reordered or removed. Several pages share a
// title id (7, 10 and 26 all use 4700) or an icon, so an entry is identified only by its index.
// Button order matters because a text lookup takes the first button whose text matches. Pages with
// parent 255 are dialogs or frame parts with no page to return to. Entries 30 and 31 have no
// buttons, and 33 has neither an icon nor a name.
const PageTableEntry PageTable[kPageCount] = {
    {255, 255, 4000, "SsaAdpL.gif", "AdapterList", {{3001, 0x40}, {3058, 0x60}}},  // 0
    {0, 255, 4100, "SsaAdp.gif", "AdapterView", {{3001, 0x40}, {3027, 0x40}, {3068, 0x40}, {3002, 0x60}, {3025, 0x60}, {3026, 0x60}, {3055, 0x60}, {3056, 0x60}, {3057, 0x60}, {3067, 0x60}}},  // 1
    {1, 255, 4200, "SsaPhyV.gif", "PhysicalView", {{3001, 0x40}, {3031, 0x60}}},  // 2
    {1, 255, 4300, "SsaLogV.gif", "LogicalView", {{3001, 0x40}}},  // 3
    {3, 255, 4400, "SsaRsrcL.gif", "ResourceList", {{3001, 0x40}, {3003, 0x60}, {3004, 0x60}, {3014, 0x60}, {3079, 0x60}}},  // 4
    {4, 255, 4500, "ssaarrL.gif", "ArrayView", {{3001, 0x40}, {3005, 0x40}, {3006, 0x40}, {3007, 0x60}, {3009, 0x60}, {3010, 0x60}, {3046, 0x60}, {3033, 0x60}, {3034, 0x60}, {3035, 0x60}, {3015, 0x60}, {3048, 0x60}, {3049, 0x60}, {3051, 0x60}, {3062, 0x60}}},  // 5
    {2, 255, 4600, "ssadiskv.gif", "DiskView", {{3001, 0x40}, {3005, 0x40}, {3006, 0x40}, {3011, 0x60}, {3054, 0x60}, {3012, 0x60}, {3007, 0x60}, {3009, 0x60}, {3010, 0x60}, {3013, 0x60}, {3033, 0x60}, {3034, 0x60}, {3035, 0x60}, {3028, 0x60}, {3048, 0x60}, {3049, 0x60}, {3051, 0x60}, {3062, 0x60}}},  // 6
    {255, 255, 4700, "SsaCrArr.gif", "CreateArrayCands", {{3036, 0x60}, {3064, 0x60}, {3038, 0x40}}},  // 7
    {255, 255, 4800, "SsaCompE.gif", "ComponentExchange", {{3039, 0x60}, {3038, 0x40}}},  // 8
    {255, 255, 4900, "SsaConf.gif", "Confirmation", {{3040, 0x40}, {3041, 0x40}}},  // 9
    {255, 255, 4700, "SsaRDVs.gif", "CreateArrayRDVs", {{3037, 0x60}, {3045, 0x60}, {3038, 0x40}}},  // 10
    {255, 255, 4950, "ssattach.gif", "AttachPg", {{3042, 0x60}, {3043, 0x60}, {3038, 0x40}}},  // 11
    {255, 255, 4702, "SsaBshot.gif", "CreateHotSprRDVs", {{3037, 0x60}, {3045, 0x60}, {3038, 0x40}}},  // 12
    {255, 255, 4702, "SsaCrhot.gif", "CreateHotSprCands", {{3036, 0x60}, {3064, 0x60}, {3038, 0x40}}},  // 13
    {255, 255, 4980, "SsaRDVs.gif", "ModifyRDVs", {{3016, 0x60}, {3038, 0x40}}},  // 14
    {0, 255, 4060, "SsaELog.gif", "EventLogger", {{3001, 0x40}, {3018, 0x70}, {3019, 0x60}, {3020, 0x60}, {3021, 0x60}, {3022, 0x40}, {3023, 0x60}}},  // 15
    {15, 255, 4055, "SsaELog.gif", "ViewELog", {{3001, 0x40}}},  // 16
    {15, 255, 4057, "error.gif", "AnalyseELog", {{3001, 0x40}, {3024, 0x60}}},  // 17
    {1, 255, 4058, "error.gif", "AnalyseELog", {{3037, 0x40}}},  // 18
    {1, 255, 4099, "SsaDumpA.gif", "DumpAdpCfg", {{3001, 0x40}}},  // 19
    {0, 255, 4052, "ssaSc.gif", "Security", {{3001, 0x70}, {3044, 0x70}, {3083, 0x70}, {3080, 0x70}}},  // 20
    {255, 255, 4052, "ssaSc.gif", "SecurityModifyNew", {{3037, 0x70}, {3038, 0x40}}},  // 21
    {255, 255, 4054, "SsaELog.gif", "ELogModifyCtrlFile", {{3001, 0x40}, {3037, 0x70}, {3038, 0x40}}},  // 22
    {0, 255, 4450, "SsaRsrcL.gif", "AllResouvcesList", {{3001, 0x40}}},  // 23
    {3, 255, 4470, "ssahpool.gif", "PoolList", {{3001, 0x40}, {3059, 0x60}}},  // 24
    {24, 255, 4471, "hpool.gif", "PoolView", {{3001, 0x40}, {3061, 0x60}, {3010, 0x60}, {3015, 0x60}}},  // 25
    {255, 255, 4700, "SsaCrArr.gif", "CArr10Confirm", {{3036, 0x60}, {3038, 0x60}, {3065, 0x60}, {3066, 0x60}, {3067, 0x60}, {3001, 0x60}}},  // 26
    {1, 255, 6200, "ssacdl.gif", "EnclosureList", {{3001, 0x40}}},  // 27
    {27, 255, 6207, "ssacde.gif", "EnclosureView", {{3001, 0x40}, {3016, 0x60}}},  // 28
    {255, 255, 6207, "ssacde.gif", "EnclosureViewSetting", {{3047, 0x60}, {3037, 0x60}, {3038, 0x40}}},  // 29
    {255, 255, 3553, "ssaExp.gif", "Explorer", {}},  // 30
    {255, 255, 3554, "ssaMenu.gif", "Menu", {}},  // 31
    {20, 255, 4053, "ssaSc.gif", "SecurityRecordView", {{3001, 0x70}, {3010, 0x70}, {3016, 0x70}, {3076, 0x70}, {3077, 0x70}, {3078, 0x70}}},  // 32
    {255, 255, 6498, "", "", {}},  // 33
    {20, 255, 4051, "ssaSc.gif", "Trace", {{3001, 0x70}}},  // 34
};

// Out-of-range input gives kNoPage instead of reading past the table, and kNoPage is itself out of
// range. So repeated calls are safe: ParentPage(ParentPage(16)) goes 16 to 15 to 0, and a further
// step gives 255, which then stays at 255.
uint32_t ParentPage(uint32_t page) { return page < kPageCount ? PageTable[page].parent : kNoPage; }
