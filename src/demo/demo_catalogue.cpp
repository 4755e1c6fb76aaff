/*
 * Supplies the fixed material a generated company is made from: a seeded generator whose output
 * depends on nothing but its seed, the table of product families with their variants, price and
 * quantity ranges and supplier index, and the customer and supplier names. Each list is a
 * function-local static, built on the first call and handed out by reference, so indexes into it
 * stay valid while the program runs. ProductCode and ProductDescription turn one family and one of
 * its variants into a product's code and description. Editing a table, or the order in which
 * values are drawn, changes what a given seed produces.
 */
#include "demo/demo_catalogue.h"

namespace Sage::Demo {

// Each call moves the state on by a fixed step and returns a scrambled copy of the new state, so
// the sequence depends only on the seed and on how many numbers were drawn before.
std::uint64_t SplitMix64::Next() {
    // The step is stored back into m_state before mixing, so the next call starts from here.
    // Unsigned arithmetic wraps modulo 2^64, so the addition cannot overflow into undefined
    // behaviour.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    // Each xor with a right-shifted copy brings high bits down into the low ones before the
    // multiply, so the low bits of the result depend on the whole state.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Gives a value from low to high with both ends included. Example: Between(1, 3) takes Below(3),
// which is 0, 1 or 2, and returns 1, 2 or 3.
long long SplitMix64::Between(long long low, long long high) {
    // An empty or one-value range returns low without drawing. The generator does not move on
    // here, so later draws shift compared with a range that has two or more values.
    if (high <= low)
        return low;
    // The +1 makes high itself reachable. The width is taken as unsigned, so Below works on a span
    // of up to 2^64 values.
    return low + static_cast<long long>(Below(static_cast<std::uint64_t>(high - low) + 1));
}

// Gives a double in [0, 1) built from 53 random bits, the width of a double's significand, so
// every result is exact and evenly spaced.
double SplitMix64::Unit() {
    // Shifting right by 11 keeps the top 53 of the 64 bits. Multiplying by 2^-53 scales them: the
    // largest input, 2^53 - 1, gives 1 - 2^-53, which is below 1.
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

// What a small builders' merchant and hardware shop keeps: fixings, paint and
// decorating, garden, plumbing, tools, office supplies for its trade customers.
const std::vector<ProductFamily>& Families() {
    // One family a paragraph; clang-format would give every value a line.
    // clang-format off
    static const std::vector<ProductFamily> families = {
        {"BOLT", "Hex bolt {} zinc plated (box 50)",
         {{"M6X30", "M6 x 30mm"}, {"M6X40", "M6 x 40mm"}, {"M8X40", "M8 x 40mm"},
          {"M8X60", "M8 x 60mm"}, {"M10X50", "M10 x 50mm"}, {"M10X80", "M10 x 80mm"},
          {"M12X60", "M12 x 60mm"}, {"M12X100", "M12 x 100mm"}},
         4.10, 14.80, 1, 5, 10, 40, false, 0},
        {"NUT", "Hex nut {} zinc plated (box 100)",
         {{"M5", "M5"}, {"M6", "M6"}, {"M8", "M8"}, {"M10", "M10"}, {"M12", "M12"}},
         1.80, 6.20, 1, 6, 10, 50, false, 0},
        {"WSHR", "Flat washer {} (box 200)",
         {{"M6", "M6"}, {"M8", "M8"}, {"M10", "M10"}, {"M12", "M12"}},
         1.50, 4.90, 1, 6, 10, 50, false, 0},
        {"SCR", "Wood screw {} countersunk (box 200)",
         {{"3.5X30", "3.5 x 30mm"}, {"4X40", "4.0 x 40mm"}, {"4X50", "4.0 x 50mm"},
          {"5X60", "5.0 x 60mm"}, {"5X80", "5.0 x 80mm"}, {"6X100", "6.0 x 100mm"}},
         3.20, 11.50, 1, 8, 20, 60, false, 0},
        {"NAIL", "{} (1kg)",
         {{"RND50", "Round wire nails 50mm"}, {"RND75", "Round wire nails 75mm"},
          {"RND100", "Round wire nails 100mm"}, {"OVAL40", "Oval brad nails 40mm"},
          {"CLOUT30", "Galvanised clout nails 30mm"}},
         2.60, 4.90, 1, 6, 10, 40, false, 0},
        {"PAINT", "Emulsion paint {}",
         {{"WHT5L", "brilliant white 5 litre"}, {"WHT2L5", "brilliant white 2.5 litre"},
          {"MAG5L", "magnolia 5 litre"}, {"MAG2L5", "magnolia 2.5 litre"},
          {"GRY2L5", "dove grey 2.5 litre"}, {"GRN2L5", "garden green 2.5 litre"},
          {"BLU2L5", "sky blue 2.5 litre"}, {"CRM5L", "cream 5 litre"}},
         9.50, 28.00, 1, 4, 6, 24, false, 1},
        {"GLOSS", "Gloss paint {} 750ml",
         {{"WHT750", "white"}, {"BLK750", "black"}, {"RED750", "pillar box red"},
          {"GRN750", "racing green"}},
         7.20, 12.40, 1, 3, 6, 18, false, 1},
        {"PRIMER", "{}",
         {{"WOOD750", "Wood primer white 750ml"}, {"METAL750", "Metal primer red oxide 750ml"},
          {"MULTI1L", "Multi-surface primer 1 litre"}},
         8.10, 14.60, 1, 3, 6, 12, false, 1},
        {"BRUSH", "Paint brush {} synthetic bristle",
         {{"12MM", "12mm"}, {"25MM", "25mm"}, {"38MM", "38mm"}, {"50MM", "50mm"},
          {"75MM", "75mm"}},
         1.40, 5.90, 1, 6, 12, 48, false, 1},
        {"ROLLER", "Paint roller {}",
         {{"KIT9IN", "kit 9 inch with tray"}, {"SLV9IN", "sleeve 9 inch medium pile"},
          {"MINI4IN", "mini 4 inch with frame"}},
         2.90, 8.50, 1, 4, 6, 24, false, 1},
        {"HOSE", "Garden hose {} reinforced",
         {{"15M", "15m"}, {"25M", "25m"}, {"30M", "30m"}, {"50M", "50m"}},
         8.90, 32.00, 1, 3, 5, 20, false, 2},
        {"HFIT", "Hose {}",
         {{"CONN12", "connector 1/2 inch"}, {"TAP34", "tap connector 3/4 inch"},
          {"GUN5", "spray gun 5 pattern"}, {"REEL30", "reel with 30m hose"}},
         1.20, 24.00, 1, 5, 10, 30, false, 2},
        {"", "{}",
         {{"SPADE-BORDER", "Border spade stainless steel"},
          {"SPADE-DIGGING", "Digging spade stainless steel"},
          {"FORK-DIGGING", "Digging fork stainless steel"},
          {"TROWEL-HAND", "Hand trowel stainless steel"}, {"RAKE-14T", "Garden rake 14 tooth"},
          {"SHEARS-HEDGE", "Hedge shears 8 inch"}},
         6.50, 21.00, 1, 2, 4, 12, false, 2},
        {"COMPOST", "{}",
         {{"MP50L", "Multi-purpose compost 50 litre"},
          {"ERIC50L", "Ericaceous compost 50 litre"}, {"BARK70L", "Bark mulch 70 litre"},
          {"TOPSOIL25", "Top soil 25kg"}},
         3.10, 6.90, 1, 6, 20, 60, false, 2},
        {"SEED", "Lawn seed {}",
         {{"LAWN1KG", "hard-wearing 1kg"}, {"LAWN5KG", "hard-wearing 5kg"},
          {"SHADE1KG", "for shady areas 1kg"}},
         5.20, 19.80, 1, 3, 5, 20, false, 2},
        {"PIPE", "Copper pipe {}",
         {{"CU15-3M", "15mm x 3m"}, {"CU22-3M", "22mm x 3m"}, {"CU28-3M", "28mm x 3m"}},
         9.80, 41.00, 1, 5, 10, 30, false, 3},
        {"FIT", "{}",
         {{"ELBOW15", "Compression elbow 15mm"}, {"ELBOW22", "Compression elbow 22mm"},
          {"TEE15", "Compression tee 15mm"}, {"TEE22", "Compression tee 22mm"},
          {"COUP15", "Straight coupler 15mm"}, {"VALVE15", "Isolating valve 15mm"}},
         1.20, 6.90, 1, 10, 20, 80, false, 3},
        {"TAP", "{} chrome",
         {{"BASIN", "Basin mixer tap"}, {"BATH", "Bath filler tap pair"},
          {"KITCHEN", "Kitchen sink mixer tap"}},
         22.00, 68.00, 1, 2, 2, 8, false, 3},
        {"PTFE", "PTFE thread seal tape {}",
         {{"12X12", "12mm x 12m"}, {"19X15", "19mm x 15m"}},
         0.35, 0.90, 1, 10, 50, 200, false, 3},
        {"PAPER", "Copier paper {} (ream 500)",
         {{"A4-80", "A4 80gsm white"}, {"A4-100", "A4 100gsm white"},
          {"A3-80", "A3 80gsm white"}},
         3.40, 7.90, 1, 10, 20, 100, false, 4},
        {"PEN", "Ballpoint pen {} (box 50)",
         {{"BP-BLU", "blue"}, {"BP-BLK", "black"}, {"BP-RED", "red"}},
         4.50, 5.20, 1, 3, 5, 20, false, 4},
        {"", "{}",
         {{"STAPLES-26/6", "Staples 26/6 (box 5000)"},
          {"STAPLER-DESK", "Desk stapler full strip"},
          {"FILE-LEVER-A4", "Lever arch file A4 black"},
          {"ENV-DL-WHT", "Envelopes DL white self seal (box 1000)"},
          {"ENV-C4-MAN", "Envelopes C4 manilla (box 250)"},
          {"NOTEPAD-A4", "Ruled notepad A4 (pack 10)"}},
         0.90, 14.50, 1, 6, 10, 40, false, 4},
        {"TAPE", "{}",
         {{"MEAS5M", "Tape measure 5m"}, {"MEAS8M", "Tape measure 8m"},
          {"DUCT50", "Duct tape 50mm x 50m silver"}, {"MASK25", "Masking tape 25mm x 50m"}},
         1.10, 7.80, 1, 6, 12, 48, false, 5},
        {"DRILL", "{}",
         {{"MASONRY-6X110", "Masonry drill bit 6 x 110mm"},
          {"MASONRY-8X160", "Masonry drill bit 8 x 160mm"},
          {"MASONRY-10X160", "Masonry drill bit 10 x 160mm"},
          {"HSS-SET19", "HSS drill bit set 19 piece"},
          {"WOOD-SET8", "Flat wood drill bit set 8 piece"}},
         2.30, 16.90, 1, 3, 5, 20, false, 5},
        {"CHAIN", "{} (per metre)",
         {{"6MM-GALV", "Galvanised chain 6mm"}, {"8MM-GALV", "Galvanised chain 8mm"},
          {"10MM-GALV", "Galvanised chain 10mm"}},
         1.60, 4.20, 1, 12, 25, 100, true, 0},
        {"ROPE", "{} (per metre)",
         {{"POLY-10MM", "Polypropylene rope 10mm"}, {"POLY-12MM", "Polypropylene rope 12mm"},
          {"NYLON-8MM", "Nylon rope 8mm"}},
         0.30, 0.95, 2, 20, 50, 200, true, 0},
        {"TIMBER", "{} (per metre)",
         {{"PAR-2X1", "Planed softwood 2 x 1 inch"}, {"PAR-3X2", "Planed softwood 3 x 2 inch"},
          {"BATTEN-25X50", "Roofing batten 25 x 50mm"}},
         0.85, 2.60, 2, 24, 50, 200, true, 5},
        {"GLOVES", "{} (pair)",
         {{"RIG-M", "Rigger gloves size M"}, {"RIG-L", "Rigger gloves size L"},
          {"RIG-XL", "Rigger gloves size XL"}, {"NITRILE-L", "Nitrile work gloves size L"}},
         0.95, 2.40, 1, 12, 24, 120, false, 5},
        {"SEAL", "{}",
         {{"SIL-CLR", "Silicone sealant clear 310ml"},
          {"SIL-WHT", "Silicone sealant white 310ml"},
          {"CAULK-WHT", "Decorators caulk white 380ml"}, {"FOAM750", "Expanding foam 750ml"}},
         1.90, 6.40, 1, 6, 12, 48, false, 1},
        {"PADLOCK", "Brass padlock {}",
         {{"30MM", "30mm"}, {"40MM", "40mm"}, {"50MM", "50mm"}},
         3.20, 9.60, 1, 3, 6, 24, false, 0},
        {"", "{}",
         {{"TIES-200", "Cable ties 200mm black (pack 100)"},
          {"TIES-300", "Cable ties 300mm black (pack 100)"},
          {"EXT-4G-10M", "Extension lead 4 gang 10m"},
          {"BULB-LED-E27", "LED bulb E27 9W warm white"},
          {"BULB-LED-GU10", "LED bulb GU10 5W cool white"}},
         1.10, 11.90, 1, 6, 10, 40, false, 5},
    };
    // clang-format on
    return families;
}

// Buyers for goods-out lines, picked by an index drawn with Below over the list's size. "Cash
// sale" appears twice among the 16 entries, so it is picked twice as often as any other name.
const std::vector<const char*>& Customers() {
    // The index of a name is stored with each planned sale, so changing the order of entries
    // changes which name each sale shows.
    static const std::vector<const char*> customers = {
        "Cash sale",
        "Cash sale",
        "Counter sale",
        "Hill Top Builders",
        "Greenway Landscapes",
        "Oak Lane Joinery",
        "Riverside Lettings",
        "Meadow Farm Shop",
        "Brookside Plumbing",
        "Parkview School",
        "Harbour Cafe",
        "Northgate Decorators",
        "Elm Court Surgery",
        "Westfield Garden Centre",
        "Stonebridge Builders",
        "Ashby Property Care",
    };
    // Returns a reference to the static, which lives until the program ends, so callers may keep
    // the reference.
    return customers;
}

// Names looked up through ProductFamily::Supplier. The table uses the indexes 0 to 5, one for each
// of the six entries, so removing or reordering a name changes or breaks those lookups.
const std::vector<const char*>& Suppliers() {
    static const std::vector<const char*> suppliers = {
        "Midland Fixings Supply",    "Coastal Paint Wholesale", "Northern Garden Sundries",
        "Central Plumbing Supplies", "Allied Office Supplies",  "Eastway Tool Distributors",
    };
    return suppliers;
}

// Joins stem and variant code with a hyphen. Example: "BOLT" and "M6X30" give "BOLT-M6X30"; an
// empty stem with "SPADE-BORDER" gives "SPADE-BORDER" unchanged.
std::string ProductCode(const ProductFamily& family, const Variant& variant) {
    // Building a std::string from CodeStem requires a non-null pointer. Every family in the table
    // uses "" rather than null for "no stem".
    const std::string stem = family.CodeStem;
    return stem.empty() ? std::string(variant.Code) : stem + "-" + variant.Code;
}

// Puts the variant's words where the pattern has "{}". Example: "Hex bolt {} zinc plated (box 50)"
// with "M6 x 30mm" gives "Hex bolt M6 x 30mm zinc plated (box 50)". A pattern of just "{}" gives
// the variant's words alone.
std::string ProductDescription(const ProductFamily& family, const Variant& variant) {
    std::string text = family.DescriptionPattern;
    // Only the first "{}" is replaced. Any later one stays in the text as it is.
    const auto place = text.find("{}");
    // The 2 is the length of "{}". A pattern without a placeholder comes back unchanged, and the
    // variant's description is not used.
    if (place != std::string::npos)
        text.replace(place, 2, variant.Description);
    // The result is a new string, so the shared table is never changed.
    return text;
}

} // namespace Sage::Demo
