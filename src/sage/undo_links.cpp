#include "sage/undo_links.h"

#include <utility>

namespace Sage {
namespace {

std::string Damaged(const std::string& what) {
    return "The journal is damaged: " + what;
}

} // namespace

UndoLinks::UndoLinks(Sql::Database& database) {
    Read(database);
    if (m_damage.empty())
        FindMissing(database);
    if (m_damage.empty())
        FindLoop();
}

void UndoLinks::Read(Sql::Database& database) {
    // One row an undo, with its user and its first moment: a column outside
    // the grouping must be an aggregate on the server.
    Sql::Statement undos(database,
                         "SELECT CHANGE_NUMBER, min(UNDOES), max(UNDOES), min(USER_NAME), "
                         "min(CHANGED_AT) FROM journal WHERE UNDOES <> 0 AND CHANGE_KIND = 'undo' "
                         "GROUP BY CHANGE_NUMBER ORDER BY CHANGE_NUMBER");
    while (undos.Step()) {
        Undo undo;
        undo.Change = undos.Integer(0);
        undo.Target = undos.Integer(1);
        const long long otherTarget = undos.Integer(2);
        undo.UserName = undos.Text(3);
        undo.ChangedAt = undos.Text(4);
        if (otherTarget != undo.Target && m_damage.empty())
            m_damage = Damaged("change " + std::to_string(undo.Change) + " undid change " +
                               std::to_string(undo.Target) + " and change " +
                               std::to_string(otherTarget) + ", but an undo takes back one change");
        // Read in order of change number, so each list is oldest first.
        m_undosOf[undo.Target].push_back(undo.Change);
        m_undos.emplace(undo.Change, std::move(undo));
    }
}

void UndoLinks::FindMissing(Sql::Database& database) {
    Sql::Statement missing(database,
                           "SELECT u.CHANGE_NUMBER, u.UNDOES FROM journal u WHERE u.UNDOES <> 0 "
                           "AND u.CHANGE_KIND = 'undo' AND NOT EXISTS (SELECT 1 FROM journal t "
                           "WHERE t.CHANGE_NUMBER = u.UNDOES) ORDER BY u.JOURNAL_ID LIMIT 1");
    if (missing.Step())
        m_damage = Damaged("change " + std::to_string(missing.Integer(0)) + " undid change " +
                           std::to_string(missing.Integer(1)) + ", which is missing");
}

void UndoLinks::FindLoop() {
    // Each undo names one change, so the links from an undo to what it took
    // back form chains; a chain that meets itself is a loop. Every undo is
    // passed once: a chain stops where an earlier one was followed.
    enum class Seen { OnChain, Done };
    std::map<long long, Seen> seen;
    for (const auto& start : m_undos) {
        std::vector<long long> chain;
        long long at = start.first;
        for (;;) {
            const auto found = seen.find(at);
            if (found != seen.end()) {
                if (found->second == Seen::OnChain)
                    m_damage = Damaged("the undos of change " + std::to_string(at) +
                                       " lead in a loop back to change " + std::to_string(at));
                break;
            }
            seen.emplace(at, Seen::OnChain);
            chain.push_back(at);
            const auto next = m_undos.find(m_undos.at(at).Target);
            if (next == m_undos.end())
                break;
            at = next->first;
        }
        if (!m_damage.empty())
            return;
        for (const long long change : chain)
            seen[change] = Seen::Done;
    }
}

std::optional<UndoLinks::Undo> UndoLinks::InEffectUndo(long long change) {
    // A change is undone when one of its undos is not undone itself. The
    // undos of undos are followed on a stack of our own rather than the
    // program's, however long their chain, and each answer is kept, so that
    // no change is resolved twice.
    struct Frame {
        long long Change;
        std::size_t Next; // the next of its undos to look at
    };
    std::vector<Frame> stack{{change, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (m_inEffect.count(frame.Change) > 0) {
            stack.pop_back();
            continue;
        }
        const auto undos = m_undosOf.find(frame.Change);
        long long inEffect = 0;
        bool waiting = false;
        if (undos != m_undosOf.end()) {
            for (; frame.Next < undos->second.size(); ++frame.Next) {
                const long long undo = undos->second[frame.Next];
                const auto answer = m_inEffect.find(undo);
                if (answer == m_inEffect.end()) {
                    // No loop: the links were refused before any walk if
                    // they had one, so the stack holds each undo once at most.
                    stack.push_back({undo, 0});
                    waiting = true;
                    break;
                }
                if (answer->second == 0) {
                    inEffect = undo;
                    break;
                }
            }
        }
        if (waiting)
            continue;
        m_inEffect[stack.back().Change] = inEffect;
        stack.pop_back();
    }
    const long long undo = m_inEffect.at(change);
    if (undo == 0)
        return std::nullopt;
    return m_undos.at(undo);
}

} // namespace Sage
