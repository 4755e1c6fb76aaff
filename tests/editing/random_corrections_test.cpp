/*
 * Drives 150 random corrections through the editing window, once with '.' and once with ',' as the
 * user's decimal separator, and then checks that the company still passes ChecksClean. The
 * fixture's helpers make the typed texts: most are valid, but some are numbers in the wrong form,
 * dates that are no day or in a refused form, and type codes the program does not know. Afterwards
 * the product and transaction journals show that period figures moved, that types were rewritten,
 * and that many values sent were refused, so the run is known to have exercised those paths.
 */
#include "editor_fixture.h"

#include <random>

namespace {

using EditingTests::ChecksClean;
using EditingTests::EditorFixture;

// Hundreds of corrections of random fields through the window, some of them
// values the company refuses, dates across every period and beyond the year,
// types into and out of goods out: afterwards every product still agrees with
// its transactions.
class RandomCorrections : public EditorFixture, public ::testing::WithParamInterface<char> {
protected:
    // The generator is seeded with the separator's character code, so each of the two runs repeats
    // the same sequence every time.
    std::mt19937 Random{static_cast<unsigned>(GetParam())};

    // Both bounds are inclusive, as for std::uniform_int_distribution.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Random); }
    bool OneIn(int n) { return Pick(1, n) == 1; }

    QString Number() {
        const char separator = GetParam();
        const char other = separator == '.' ? ',' : '.';
        // Four draws in twelve give odd texts: "abc", "12,15" under '.' (or "12.15" under ','),
        // which may be grouping and is refused, an empty text, or a negative whole number; the
        // rest are 0 to 250 with up to three decimals.
        switch (Pick(1, 12)) {
        case 1:
            return QStringLiteral("abc");
        case 2:
            return QStringLiteral("12%15").arg(other); // refused: maybe grouping
        case 3:
            return QString();
        case 4:
            return QStringLiteral("-%1").arg(Pick(1, 20));
        default:
            break;
        }
        const int places = Pick(0, 3);
        QString text = QString::number(Pick(0, 250));
        if (places > 0) {
            text += QChar::fromLatin1(separator);
            for (int i = 0; i < places; ++i)
                text += QChar::fromLatin1(static_cast<char>('0' + Pick(0, 9)));
        }
        return text;
    }

    // Years 2025 to 2027 land before, inside and after the April 2026 to March 2027 year; case 1
    // names no real day, and case 2 mixes '.' and '-', so it is refused.
    QString Date() {
        switch (Pick(1, 10)) {
        case 1:
            return QStringLiteral("31/02/2026");
        case 2:
            return QStringLiteral("%1.%2-2026").arg(Pick(1, 9)).arg(Pick(1, 9)); // refused form
        case 3: // sent as dd/mm/yyyy
            return QStringLiteral("%1/%2/%3").arg(Pick(1, 28)).arg(Pick(1, 12)).arg(Pick(25, 27));
        default:
            return QStringLiteral("%1/%2/%3")
                .arg(Pick(1, 28), 2, 10, QChar('0'))
                .arg(Pick(1, 12), 2, 10, QChar('0'))
                .arg(Pick(2025, 2027));
        }
    }

    QString Type() {
        // "4" appears twice so goods out is drawn more often, making moves into and out of goods
        // out common.
        static const char* types[] = {"4", "4", "3", "1", "GO", "go", "GI", "9"};
        return QString::fromLatin1(types[Pick(0, 7)]);
    }

    // Box 1 is the date, 2 the type, 3 the reference and 4 the details; every other box takes a
    // number.
    QString TextFor(std::size_t box) {
        switch (box) {
        case 1:
            return Date();
        case 2:
            return Type();
        case 3:
            return QStringLiteral("R%1").arg(Pick(1, 999));
        case 4:
            return QStringLiteral("Corrected %1").arg(Pick(1, 999));
        default:
            return Number();
        }
    }
};

TEST_P(RandomCorrections, LeaveEveryProductAgreeingWithItsTransactions) {
    State.DecimalSeparator = GetParam();
    Sage::CompanyOptions options;
    options.Products = 6;
    options.TransactionsPerProduct = 10;
    options.Seed = 17;
    options.StartMonth = 4; // the year runs April 2026 to March 2027
    MakeCompany(options);
    // Every box from 1 to 9 may be edited, so any box drawn below can be retyped.
    Allow("123456789");
    Open();
    ASSERT_TRUE(ChecksClean(DataPath));
    std::vector<std::string> codes;
    for (const auto& product : EditingTests::Records(DataPath).Products)
        codes.push_back(product.Code);

    constexpr int kCorrections = 150;
    for (int i = 0; i < kCorrections; ++i) {
        Load(codes[static_cast<std::size_t>(Pick(0, static_cast<int>(codes.size()) - 1))]);
        // A product with no transactions has no row to click and is skipped.
        if (List().RowCount() == 0)
            continue;
        ClickRow(Pick(0, List().RowCount() - 1));
        ClickEdit();
        ASSERT_EQ(Controls().cmdEdit->text(), QStringLiteral("Save"));
        const int changes = Pick(1, 3);
        for (int c = 0; c < changes; ++c) {
            // Boxes 1 and 5 appear twice, so they are retyped twice as often as the others.
            static const std::size_t boxes[] = {1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9};
            const std::size_t box = boxes[Pick(0, 10)];
            Retype(box, TextFor(box));
        }
        ClickEdit();
    }
    // Refused values must not show message boxes, even though many are sent.
    EXPECT_TRUE(Seam.Messages().empty());
    // Read before the window closes, to compare with what the journal kept.
    const int sent = Component->Calls("SetTranField");
    Window->close();

    EXPECT_TRUE(ChecksClean(DataPath));
    // The run did what it is meant to: figures moved, values were refused.
    int periodWrites = 0;
    int typeWrites = 0;
    for (const auto& line : EditingTests::JournalOf(DataPath, "products"))
        periodWrites += line.rfind("QTY_SOLD_", 0) == 0;
    for (const auto& line : EditingTests::JournalOf(DataPath, "transactions"))
        typeWrites += line.rfind("TYPE ", 0) == 0;
    EXPECT_GT(periodWrites, 40);
    EXPECT_GT(typeWrites, 5);
    const auto saved = static_cast<int>(EditingTests::JournalOf(DataPath, "transactions").size());
    // Each SetTranField call without a matching journal line is counted as a value the company
    // refused; more than 10 shows refusals really happened.
    EXPECT_GT(sent - saved, 10) << "values the company refused";
}

INSTANTIATE_TEST_SUITE_P(Separators, RandomCorrections, ::testing::Values('.', ','),
                         [](const auto& param) {
                             // Names the two runs Point and Comma in the test output.
                             return std::string(param.param == '.' ? "Point" : "Comma");
                         });

} // namespace
