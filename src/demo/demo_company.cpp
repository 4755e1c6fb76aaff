// Generated companies: a small trading business's products and a year of
// stock movements, made the same way from the same options every time.

#include "demo/company_builder.h"
#include "demo/demo_catalogue.h"
#include "shared/dates.h"
#include "shared/tran_types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Sage {
namespace {

using Demo::SplitMix64;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long DaysFromCivil(long long year, int month, int day) {
    // Counts the year from March, so January and February belong to the year before. A leap day
    // then falls at the very end of a year, and month lengths repeat in a fixed pattern.
    year -= month <= 2;
    // Floor division, so a year before 0 falls into the era before rather than being rounded
    // toward zero. An era is 400 years, and 146097 is the number of days in 400 Gregorian years.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    // Counts days from 1 March. Months are numbered 0 for March through 11 for February, and
    // (153m+2)/5 gives the days in the months before month m. Example: May is m=2, (306+2)/5 = 61,
    // which is 31 days of March plus 30 of April.
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // Adds one day for every fourth year and takes one away for every hundredth year within the
    // era. The 400-year rule is covered by the era count.
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Worked example for 1970-01-01: year becomes 1969, era 4, yearOfEra 369, dayOfYear 306,
    // dayOfEra 135080. Then 4 × 146097 + 135080 = 719468, and subtracting 719468 gives day 0.
    return era * 146097 + dayOfEra - 719468;
}

// Reverses DaysFromCivil. Adding 719468 turns the day count into days from the start of a
// March-based era zero.
MKesLib::Date CivilFromDays(long long days) {
    days += 719468;
    // Floor division again, so days before era zero land in a negative era.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // Takes out the leap days in the era's first years to get a year from 0 to 399.
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Gives the month from the March-based day of the year. Example: day 61 gives (305+2)/153 = 2,
    // which is May; the next line gives 61 - 61 + 1 = 1, so 1 May.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // March-based months 10 and 11 are January and February.
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the civil year after the March-based one they were counted
    // in.
    const long long year = yearOfEra + era * 400 + (month <= 2);
    return {static_cast<int>(year), month, day};
}

// The shop is shut on Sundays: such a day moves to the Saturday before, or to
// the Monday after when the Saturday would leave the allowed range.
long long AvoidSunday(long long day, long long low, long long high) {
    // In C++, % on a negative day keeps the sign, so +7 makes it non-negative. With the +4, day 3
    // (a Sunday) gives 14 % 7 = 0. Day -4, 1969-12-28, gives -4 + 11 = 7, which is also 0.
    const bool sunday = ((day % 7) + 7 + 4) % 7 == 0; // 1970-01-01 was a Thursday
    if (!sunday)
        return day;
    // The Saturday is used only when it is still inside the range.
    if (day - 1 >= low)
        return day - 1;
    // Monday, clamped to high. When low and high are the same Sunday, the clamp gives back that
    // Sunday, so a one-day range can keep a Sunday.
    return std::min(day + 1, high);
}

// Rounds to whole pennies, with halves going away from zero. The division returns the nearest
// double, which may not be exactly two decimals.
double Round2(double value) {
    return std::round(value * 100.0) / 100.0;
}

// The three inward kinds add to stock. Every other type is treated as stock going out, both in the
// plan and in the first-in, first-out pass.
bool IsInward(int type) {
    return type == MKesLib::kTypeAdjustmentIn || type == MKesLib::kTypeGoodsIn ||
           type == MKesLib::kTypeMovementIn;
}

// One planned stock movement, kept small because a company may plan many of them. Day counts days
// from 1970-01-01, Type holds a transaction type code, and Customer is an index into
// Demo::Customers() that is set only for goods out.
struct PlannedTransaction {
    std::int32_t Day = 0;
    std::uint8_t Type = 0;
    bool Opening = false;
    // Quantities in steps of 1/scale of the product (a tenth for goods sold by length).
    std::int64_t Quantity = 0;
    // Of an inward batch, how much the later outward movements have taken, filled in by the pass
    // at the end of PlanProduct. It stays 0 for outward movements.
    std::int64_t Used = 0;
    double CostPrice = 0;
    double SalesPrice = 0;
    std::uint8_t Customer = 0;
};

// A product as planned. First and Count mark its transactions as one slice of the shared plan
// vector, in date order.
struct PlannedProduct {
    std::string Code;
    std::string Description;
    // 10 when quantities are kept in tenths, otherwise 1. AddTransaction divides by this value.
    int Scale = 1;
    int Supplier = 0;
    double LastPurchasePrice = 0;
    double AverageCostPrice = 0;
    std::size_t First = 0; // its transactions in the plan
    std::size_t Count = 0;
};

// First and last day of the financial year, both included, in days since 1970-01-01.
struct Year {
    long long Start = 0;
    long long End = 0;
};

// Returns count days in ascending order. The first is the opening balance, in the year's first ten
// days. A quarter of the time it falls 45 to 80 days before the year instead, followed by 1 to 3
// days still before the year starts. The remaining days lie between the opening, or the year's
// start, and the year's end.
std::vector<long long> PlanDays(SplitMix64& random, int count, const Year& year) {
    std::vector<long long> days;
    // A product with no transactions draws nothing, so it does not shift the numbers drawn for the
    // products after it.
    if (count == 0)
        return days;
    // The count is checked first, so Chance is drawn only for chains of four or more.
    const bool broughtForward = count >= 4 && random.Chance(0.25);
    long long low = year.Start;
    long long high = year.Start + 9;
    if (broughtForward) {
        low = year.Start - random.Between(45, 80);
        high = low;
    }
    const long long opening = AvoidSunday(random.Between(low, high), low, high);
    days.push_back(opening);
    int earlier = 0;
    if (broughtForward) {
        // A few movements of last year are still in the ledger.
        earlier = static_cast<int>(std::min<long long>(count - 1, random.Between(1, 3)));
        std::vector<long long> previous;
        previous.reserve(static_cast<std::size_t>(earlier));
        for (int i = 0; i < earlier; ++i)
            previous.push_back(AvoidSunday(random.Between(opening + 1, year.Start - 1), opening + 1,
                                           year.Start - 1));
        std::sort(previous.begin(), previous.end());
        days.insert(days.end(), previous.begin(), previous.end());
    }
    // After days brought forward, the rest start at the year's start, so they sort after the
    // earlier days.
    const long long restLow = broughtForward ? year.Start : opening;
    std::vector<long long> rest;
    for (int i = 1 + earlier; i < count; ++i)
        rest.push_back(AvoidSunday(random.Between(restLow, year.End), restLow, year.End));
    // Sorting puts the chain in date order. The FIFO pass in PlanProduct relies on that order.
    std::sort(rest.begin(), rest.end());
    days.insert(days.end(), rest.begin(), rest.end());
    return days;
}

// Chooses a transaction type. Out of 100, goods out takes 58, goods in 22, movement in and out,
// adjustment out and damages 3 each, adjustment in and write-off 2 each, and goods returned 4.
// When stock is low, half the time it returns goods in without rolling.
int PickType(SplitMix64& random, bool lowStock) {
    if (lowStock && random.Chance(0.5))
        return MKesLib::kTypeGoodsIn;
    const auto roll = random.Below(100);
    if (roll < 58)
        return MKesLib::kTypeGoodsOut;
    if (roll < 80)
        return MKesLib::kTypeGoodsIn;
    if (roll < 83)
        return MKesLib::kTypeMovementIn;
    if (roll < 86)
        return MKesLib::kTypeMovementOut;
    if (roll < 89)
        return MKesLib::kTypeAdjustmentOut;
    if (roll < 91)
        return MKesLib::kTypeAdjustmentIn;
    if (roll < 94)
        return MKesLib::kTypeDamagesOut;
    if (roll < 96)
        return MKesLib::kTypeWriteOff;
    return MKesLib::kTypeGoodsReturned;
}

// One product's year: an opening balance, then deliveries and sales and the
// odd adjustment, never selling stock it does not have.
void PlanProduct(SplitMix64& random, const Demo::ProductFamily& family, int variantIndex,
                 const CompanyOptions& options, const Year& year, PlannedProduct& product,
                 std::vector<PlannedTransaction>& plan) {
    // The rank lies in [v/n, (v+1)/n), so later variants in a family cost more. Example: for the
    // eight bolts, variant 0 costs from 4.10 up to about 5.44.
    const double rank =
        (variantIndex + random.Unit()) / static_cast<double>(family.Variants.size());
    const double baseCost =
        std::max(0.05, Round2(family.CostLow + (family.CostHigh - family.CostLow) * rank));
    // Mark-up of 30% to 90% on cost.
    double sellPrice = Round2(baseCost * (1.3 + 0.6 * random.Unit()));
    // Tenths are used only when the family is sold by length and the store keeps at least one
    // quantity decimal.
    product.Scale = family.SoldByLength && options.QuantityDecimals >= 1 ? 10 : 1;
    product.Supplier = family.Supplier;
    const std::int64_t scale = product.Scale;

    int count = 0;
    if (options.TransactionsPerProduct > 0) {
        const int average = options.TransactionsPerProduct;
        // Example: an average of 12 gives 6 to 18 transactions, and an average of 1 gives exactly
        // 1.
        count = static_cast<int>(
            random.Between(std::max(1, average - average / 2), average + average / 2));
    }
    const std::vector<long long> days = PlanDays(random, count, year);

    product.First = plan.size();
    product.Count = days.size();
    std::int64_t stock = 0;
    double averageCost = baseCost;
    double purchaseCost = baseCost;
    double lastPurchase = baseCost;
    for (std::size_t k = 0; k < days.size(); ++k) {
        PlannedTransaction entry;
        entry.Day = static_cast<std::int32_t>(days[k]);
        // The chain always opens with an adjustment in as its opening balance. Stock counts as low
        // when it is below one of the largest sales.
        int type =
            k == 0 ? MKesLib::kTypeAdjustmentIn : PickType(random, stock < family.SaleHigh * scale);
        const bool outward = !IsInward(type);
        // With nothing in stock, an outward type becomes a delivery, so no outward movement has a
        // quantity of zero.
        if (outward && stock == 0)
            type = MKesLib::kTypeGoodsIn;
        std::int64_t quantity = 0;
        double cost = Round2(averageCost);
        switch (type) {
        case MKesLib::kTypeAdjustmentIn:
            if (k == 0) {
                // One draw per statement: the order of operands is not fixed by
                // the language, and the data must be the same everywhere.
                const long long deliveries = random.Between(1, 2);
                quantity =
                    random.Between(family.RestockLow, family.RestockHigh) * deliveries * scale;
                cost = baseCost;
            } else {
                // A later stock-take gain of up to one largest sale.
                quantity = random.Between(1, family.SaleHigh) * scale;
            }
            break;
        case MKesLib::kTypeGoodsIn:
            quantity = random.Between(family.RestockLow, family.RestockHigh) * scale;
            // Suppliers' prices creep up over the year, now and then down a little.
            purchaseCost = std::max(0.05, Round2(purchaseCost * (0.98 + 0.08 * random.Unit())));
            cost = purchaseCost;
            // When the margin falls below 15%, the sell price is drawn again. Example: a cost of
            // 10 against a price of 11 gives 11.50 > 11, so the new price is 13.00 to 16.00.
            if (cost * 1.15 > sellPrice)
                sellPrice = Round2(cost * (1.3 + 0.3 * random.Unit()));
            break;
        case MKesLib::kTypeMovementIn:
            quantity = random.Between(1, family.RestockLow) * scale;
            break;
        case MKesLib::kTypeGoodsOut:
            // The bounds are already scaled, so goods sold by length get tenths. Chain sold at 1
            // to 12 metres gives 10 to 120 tenths.
            quantity = random.Between(family.SaleLow * scale, family.SaleHigh * scale);
            entry.Customer = static_cast<std::uint8_t>(random.Below(Demo::Customers().size()));
            break;
        case MKesLib::kTypeGoodsReturned:
            quantity = random.Between(1, family.RestockLow) * scale;
            break;
        default:
            // Other outward types take up to half of one largest sale, and at least one unit.
            quantity = random.Between(1, std::max(1, family.SaleHigh / 2)) * scale;
            break;
        }
        double sales = sellPrice;
        if (type == MKesLib::kTypeGoodsOut && random.Chance(0.2))
            sales = Round2(sellPrice * 0.9); // trade discount
        // A sale never prices at or below cost. Example: a cost of 5.00 gives 5.50 + 0.01 = 5.51.
        if (sales <= cost)
            sales = Round2(cost * 1.1) + 0.01;
        if (IsInward(type)) {
            // Weighted average cost over stock plus the new batch. Every inward quantity above is
            // at least one step, so the divisor is positive.
            averageCost =
                (averageCost * static_cast<double>(stock) + cost * static_cast<double>(quantity)) /
                static_cast<double>(stock + quantity);
            stock += quantity;
            // Any inward movement, adjustments and transfers included, sets the last purchase
            // price.
            lastPurchase = cost;
        } else {
            // Outward quantities are capped at the stock on hand, so stock never goes below zero.
            quantity = std::min(quantity, stock);
            stock -= quantity;
        }
        entry.Type = static_cast<std::uint8_t>(type);
        entry.Opening = k == 0;
        entry.Quantity = quantity;
        entry.CostPrice = cost;
        // Rounded again because adding 0.01 can leave the double just off two decimals.
        entry.SalesPrice = Round2(sales);
        plan.push_back(entry);
    }

    // Goods leave in the order they came in: each delivery's QTY_USED is what
    // the later movements out have taken of it.
    std::size_t oldest = product.First;
    // FIFO: the oldest cursor only moves forward. Example: batches of 10 then 5 and a sale of 12
    // give the first batch Used 10 and the second Used 2, with the cursor left on the second.
    for (std::size_t i = product.First; i < plan.size(); ++i) {
        if (IsInward(plan[i].Type))
            continue;
        std::int64_t wanted = plan[i].Quantity;
        // Stock never goes negative, so earlier batches always cover wanted. Outward entries
        // passed on the way have left 0 and are stepped over.
        while (wanted > 0 && oldest < i) {
            PlannedTransaction& batch = plan[oldest];
            const std::int64_t left = IsInward(batch.Type) ? batch.Quantity - batch.Used : 0;
            const std::int64_t taken = std::min(left, wanted);
            batch.Used += taken;
            wanted -= taken;
            // The cursor stays on a batch that still has goods left.
            if (wanted > 0)
                ++oldest;
        }
    }
    product.LastPurchasePrice = lastPurchase;
    product.AverageCostPrice = Round2(averageCost);
}

// Returns prefix plus the counter and moves the counter on. Past wrapAt it starts again at
// restart, so "INV99999" is followed by "INV10000", and "PO999999" is the longest, at eight
// characters.
std::string Numbered(const char* prefix, long long& counter, long long wrapAt, long long restart) {
    // References stay within 8 characters, the shortest Reference any data version allows.
    if (counter > wrapAt)
        counter = restart;
    return prefix + std::to_string(counter++);
}

} // namespace

// Builds the company in two passes. The first plans every product's year and adds the products;
// the second adds all transactions sorted by date; then Finish commits.
MKesLib::Status CreateCompany(const std::string& dataPath, const CompanyOptions& options) {
    auto created = CompanyBuilder::Create(dataPath, options);
    // A refused or unusable folder returns here before any value is drawn.
    if (!created.Ok())
        return created.GetStatus();
    const std::unique_ptr<CompanyBuilder> builder = std::move(created).Value();
    SplitMix64 random(options.Seed);
    // From the 1st of the start month to the day before the same date a year later. Example: 2026
    // with month 1 gives 2026-01-01 to 2026-12-31.
    const Year year{DaysFromCivil(options.FinancialYear, options.StartMonth, 1),
                    DaysFromCivil(options.FinancialYear + 1, options.StartMonth, 1) - 1};

    // Every line of every family once, in a shuffled order; beyond that the
    // lines come round again with a range number.
    const auto& families = Demo::Families();
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    for (std::size_t f = 0; f < families.size(); ++f)
        for (std::size_t v = 0; v < families[f].Variants.size(); ++v)
            lines.emplace_back(f, v);
    // Fisher-Yates shuffle with the program's own generator. The standard does not fix the
    // algorithm std::shuffle uses, so that would not give the same order everywhere.
    for (std::size_t i = lines.size(); i > 1; --i)
        std::swap(lines[i - 1], lines[random.Below(i)]);

    std::vector<PlannedProduct> products(static_cast<std::size_t>(options.Products));
    std::vector<PlannedTransaction> plan;
    plan.reserve(products.size() * static_cast<std::size_t>(options.TransactionsPerProduct));
    for (std::size_t p = 0; p < products.size(); ++p) {
        // Once products outnumber lines, the shuffled list is used again from its start.
        const auto [f, v] = lines[p % lines.size()];
        const Demo::ProductFamily& family = families[f];
        const std::size_t round = p / lines.size();
        PlannedProduct& product = products[p];
        product.Code = Demo::ProductCode(family, family.Variants[v]);
        // From the second pass on, a three-digit range number is added: the first repeat of
        // "BOLT-M6X30" becomes "BOLT-M6X30-001". Longer numbers are not padded.
        if (round > 0) {
            std::string number = std::to_string(round);
            product.Code +=
                "-" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
        }
        product.Description = Demo::ProductDescription(family, family.Variants[v]);
        // Planned before AddProduct, because the prices passed to it come out of the plan.
        PlanProduct(random, family, static_cast<int>(v), options, year, product, plan);
        builder->AddProduct(product.Code, product.Description, product.LastPurchasePrice,
                            product.AverageCostPrice);
    }

    // Record numbers follow the date across all products, as a ledger that
    // was kept day by day: a counting sort by day keeps products in order
    // within a day and each product's own order.
    const long long firstDay = year.Start - 100;
    // The 100 days before the year cover the earliest opening balance, at most 80 days before.
    const std::size_t dayCount = static_cast<std::size_t>(year.End - firstDay + 1);
    // Counts are stored one slot ahead so that the prefix sums give each day's first slot in
    // order.
    std::vector<std::size_t> startOfDay(dayCount + 1, 0);
    for (const PlannedTransaction& entry : plan)
        ++startOfDay[static_cast<std::size_t>(entry.Day - firstDay) + 1];
    for (std::size_t d = 1; d <= dayCount; ++d)
        startOfDay[d] += startOfDay[d - 1];
    std::vector<std::uint32_t> owner(plan.size());
    std::vector<std::size_t> order(plan.size());
    for (std::size_t p = 0; p < products.size(); ++p)
        for (std::size_t k = 0; k < products[p].Count; ++k) {
            const std::size_t index = products[p].First + k;
            owner[index] = static_cast<std::uint32_t>(p);
            // Each slot is used with a post-increment. Products are visited in order, and each
            // one's entries in date order, so the sort is stable.
            order[startOfDay[static_cast<std::size_t>(plan[index].Day - firstDay)]++] = index;
        }

    // Starting numbers come from the seed: invoices 1001 to 4001, purchase orders 2001 to 5001,
    // transfers 101 to 401, returns 11 to 91.
    long long invoice = 1001 + random.Between(0, 3000);
    long long purchaseOrder = 2001 + random.Between(0, 3000);
    long long transfer = 101 + random.Between(0, 300);
    long long returned = 11 + random.Between(0, 80);
    const auto& customers = Demo::Customers();
    const auto& suppliers = Demo::Suppliers();
    // AddTransaction gives record numbers in the order it is called, so they follow the dates
    // across all products.
    for (const std::size_t index : order) {
        const PlannedTransaction& entry = plan[index];
        const PlannedProduct& product = products[owner[index]];
        std::string reference;
        std::string details;
        switch (entry.Type) {
        case MKesLib::kTypeAdjustmentIn:
            // The first entry of each chain is the opening balance; later adjustments in are
            // stock-takes.
            reference = entry.Opening ? "O/BAL" : "ADJ";
            details = entry.Opening ? "Opening stock" : "Stock take adjustment";
            break;
        case MKesLib::kTypeAdjustmentOut:
            reference = "ADJ";
            details = "Stock take adjustment";
            break;
        case MKesLib::kTypeGoodsIn:
            reference = Numbered("PO", purchaseOrder, 999999, 100000);
            // The product's family supplier, as an index into Suppliers().
            details = suppliers[static_cast<std::size_t>(product.Supplier)];
            break;
        case MKesLib::kTypeGoodsOut:
            reference = Numbered("INV", invoice, 99999, 10000);
            details = customers[entry.Customer];
            break;
        case MKesLib::kTypeMovementIn:
            reference = Numbered("TRF", transfer, 99999, 10000);
            details = "Transfer from warehouse";
            break;
        case MKesLib::kTypeMovementOut:
            reference = Numbered("TRF", transfer, 99999, 10000);
            details = "Transfer to van stock";
            break;
        case MKesLib::kTypeGoodsReturned:
            reference = Numbered("RET", returned, 99999, 10000);
            details =
                std::string("Returned to ") + suppliers[static_cast<std::size_t>(product.Supplier)];
            break;
        case MKesLib::kTypeDamagesOut:
            reference = "DAMAGE";
            details = "Damaged in store";
            break;
        default:
            reference = "WRITEOFF";
            details = "Obsolete stock written off";
            break;
        }
        // Turns steps back into units: 125 tenths become 12.5.
        const double scale = product.Scale;
        // The record number returned is not used. An unknown code, a bad date or an unknown type
        // gives -1 here, and Finish reports it.
        builder->AddTransaction(
            product.Code, MKesLib::FormatStoreDate(CivilFromDays(entry.Day)), entry.Type, reference,
            details, static_cast<double>(entry.Quantity) / scale,
            static_cast<double>(entry.Used) / scale, entry.CostPrice, entry.SalesPrice);
    }
    // Works out the period figures from the goods-out lines, commits and moves the company into
    // dataPath. On failure nothing is left there.
    return builder->Finish();
}

} // namespace Sage
