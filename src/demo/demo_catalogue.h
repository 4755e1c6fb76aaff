#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Sage::Demo {

// A small pseudo-random generator of our own, so that the same seed makes the
// same company with every compiler and standard library.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next();
    // Uniform enough for made-up data: 0 .. bound-1.
    std::uint64_t Below(std::uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }
    // low .. high, both included.
    long long Between(long long low, long long high);
    // [0, 1) with 53 random bits.
    double Unit();
    bool Chance(double probability) { return Unit() < probability; }

private:
    std::uint64_t m_state;
};

struct Variant {
    const char* Code;
    const char* Description;
};

// A line of goods: its variants become products. A code is the stem, "-" and
// the variant's code (or the variant's code alone when the stem is empty); a
// description is the pattern with "{}" replaced by the variant's words.
struct ProductFamily {
    const char* CodeStem;
    const char* DescriptionPattern;
    std::vector<Variant> Variants;
    double CostLow;  // cost price of the cheapest variant
    double CostHigh; // and of the dearest
    int SaleLow;     // quantity of one sale
    int SaleHigh;
    int RestockLow; // quantity of one delivery
    int RestockHigh;
    bool SoldByLength; // per metre: quantities with a decimal
    int Supplier;      // index into Suppliers()
};

const std::vector<ProductFamily>& Families();
const std::vector<const char*>& Customers();
const std::vector<const char*>& Suppliers();

std::string ProductCode(const ProductFamily& family, const Variant& variant);
std::string ProductDescription(const ProductFamily& family, const Variant& variant);

} // namespace Sage::Demo
