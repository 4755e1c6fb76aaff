#pragma once

#include "sage/stock_data.h"

namespace Sage {

// A group of changes begun on the component, rolled back when it leaves its
// scope unless committed, so that no way out of a save leaves it open.
// Taken over once BeginChanges has answered true.
class ChangeGroup {
public:
    explicit ChangeGroup(StockData& component) : m_component(component) {}
    ~ChangeGroup() {
        if (!m_open)
            return;
        try {
            m_component.RollbackChanges();
        } catch (...) {
            // A component that cannot even roll back has lost its connection,
            // which undoes an uncommitted group by itself.
        }
    }
    ChangeGroup(const ChangeGroup&) = delete;
    ChangeGroup& operator=(const ChangeGroup&) = delete;

    // False, or the component's exception, when the group was not stored;
    // it is then rolled back as it leaves all the same.
    bool Commit() {
        m_open = !m_component.CommitChanges();
        return !m_open;
    }

private:
    StockData& m_component;
    bool m_open = true;
};

} // namespace Sage
