#pragma once

#include "sage/store_connection.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Sage {

// The undo links of a whole journal, read in two statements: which change
// each undo takes back, and which undos each change has. The journal is
// anyone's to edit, so the links are checked before any walk over them: an
// undo that names more than one change, a change that is missing or a loop of
// undos makes the journal damaged, and no undo is then worked out from it.
// Whether a change is undone is resolved without recursion, each change once.
class UndoLinks {
public:
    struct Undo {
        long long Change = 0;
        long long Target = 0;
        std::string UserName;
        std::string ChangedAt;
    };

    explicit UndoLinks(Sql::Database& database);

    // Why the journal's undo links cannot be trusted, "" when they can.
    const std::string& Damage() const { return m_damage; }
    // Whether `change` is an undo, as its links name it.
    bool IsUndo(long long change) const { return m_undos.count(change) > 0; }
    // The undo of `change` in effect (one not undone itself), if any; the
    // oldest when there are several. Only for a journal without damage.
    std::optional<Undo> InEffectUndo(long long change);

private:
    void Read(Sql::Database& database);
    void FindMissing(Sql::Database& database);
    void FindLoop();

    std::map<long long, Undo> m_undos;
    std::map<long long, std::vector<long long>> m_undosOf;
    // For each change resolved: the change of its undo in effect, 0 for none.
    std::map<long long, long long> m_inEffect;
    std::string m_damage;
};

} // namespace Sage
