#include "editing/transaction_editor.h"

#include "editing/save_correction.h"
#include "editing/save_preview.h"
#include "editing/typed_date.h"
#include "sage/stock_data.h"
#include "shared/text_rules.h"
#include "ui/look.h"
#include "ui/qt_text.h"
#include "ui/report_list.h"
#include "ui/shown_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>
#include <vector>

namespace Editing {
namespace {

using MKesLib::DetailBox;

constexpr const char* kSaveFailedTitle = "Saving Transaction Failed";
constexpr const char* kEditFailedTitle = "Editing Transaction Failed";

using Ui::Q;
std::string S(const QString& text) {
    return text.toStdString();
}

// A typed date in the company's form, or the text as it stands when it names
// no day, so that the company refuses it and says why.
QString CompanyDateBoxText(const QString& text) {
    const auto company = CompanyDateText(S(text));
    return company ? Q(*company) : text;
}

// Trimming removes spaces only, as the list's own texts are compared.
QString TrimSpaces(const QString& text) {
    return Q(MKesLib::TrimSpaces(S(text)));
}

} // namespace

TransactionEditor::TransactionEditor(const EditorControls& controls, MKesLib::WindowStatus& status,
                                     MKesLib::AppState& state,
                                     Sage::SageSession::Component component, QObject* parent)
    : QObject(parent), m_controls(controls), m_status(status), m_state(state),
      m_component(std::move(component)) {
    connect(m_controls.cmdEdit, &QPushButton::clicked, this, &TransactionEditor::OnEditClicked);
    for (std::size_t k = 0; k < MKesLib::kDetailBoxCount; ++k) {
        const DetailBox box = MKesLib::BoxOfNumber(k);
        connect(m_controls.Box(box), &QLineEdit::textChanged, this,
                [this, box] { OnBoxTextChanged(box); });
    }
    connect(m_controls.Box(DetailBox::Date), &QLineEdit::editingFinished, this,
            &TransactionEditor::OnDateBoxLeft);
    const Ui::DetailPanel& panel = m_controls;
    m_preview = new SavePreview(PreviewControls{panel, m_controls.frmMain, m_controls.lviMain},
                                *this, this);
}

void TransactionEditor::BeginEdit() {
    auto& c = m_controls;
    // The Edit button is off then; nothing else may start edit mode either.
    if (!m_editLock.empty())
        return;
    QLineEdit* first = nullptr;
    for (const DetailBox editable : MKesLib::kEditableBoxes) {
        QLineEdit* box = c.Box(editable);
        // A value shown cut stays read-only: saved back, it would lose its end.
        if (!m_state.AllowUpdate.Allows(editable) || Ui::ShowsCutValue(box))
            continue;
        box->setReadOnly(false);
        Ui::SetBackground(box, Ui::kWhite);
        box->setFocusPolicy(Qt::StrongFocus);
        if (!first) {
            first = box;
            box->setFocus();
        }
    }
    if (!first)
        return;
    c.cmdMenu->setEnabled(false);
    c.cmdFind->setEnabled(false);
    c.cmdEdit->setText(QStringLiteral("Save"));
    c.cmdExit->setText(QStringLiteral("Cancel"));
    const QColor buttonFace = c.frmMain->palette().color(QPalette::Button);
    for (QWidget* list : {static_cast<QWidget*>(c.lviMain), static_cast<QWidget*>(c.lviTran)}) {
        list->setEnabled(false);
        Ui::SetBackground(list, buttonFace);
    }
    if (m_mode != EditMode::Editing) {
        m_lastCostWritten = false;
        m_lastCostText = c.Box(DetailBox::LastCost)->text();
        m_lastCostColour = Ui::TextColour(c.Box(DetailBox::LastCost));
        SetMode(EditMode::Editing);
    }
    m_preview->Start();
}

void TransactionEditor::EndEdit() {
    auto& c = m_controls;
    for (const DetailBox editable : MKesLib::kEditableBoxes) {
        QLineEdit* box = c.Box(editable);
        box->setReadOnly(true);
        Ui::SetBackground(box, Ui::Background(c.Box(DetailBox::StockCode)));
        box->setFocusPolicy(Qt::ClickFocus);
    }
    // A load ends any edit as it starts; the busy state it holds keeps
    // these buttons off until it is over.
    c.cmdMenu->setEnabled(!m_state.Busy);
    c.cmdFind->setEnabled(!MKesLib::TrimSpaces(c.txtFind->text().toStdString()).empty() &&
                          !m_state.Busy);
    c.cmdEdit->setText(QStringLiteral("Edit"));
    c.cmdExit->setText(QStringLiteral("Exit"));
    for (QWidget* list : {static_cast<QWidget*>(c.lviMain), static_cast<QWidget*>(c.lviTran)}) {
        list->setEnabled(true);
        Ui::SetBackground(list, c.frmMain->palette().color(QPalette::Base));
    }
    if (m_mode == EditMode::Editing && !m_lastCostWritten) {
        c.Box(DetailBox::LastCost)->setText(m_lastCostText);
        Ui::SetTextColour(c.Box(DetailBox::LastCost), m_lastCostColour);
    }
    m_lastCostWritten = false;
    m_preview->Stop();
    SetMode(EditMode::Viewing);
}

void TransactionEditor::CancelEdit() {
    if (m_mode != EditMode::Editing)
        return;
    EndEdit();
    emit Cancelled();
}

void TransactionEditor::SetMode(EditMode mode) {
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit ModeChanged(mode == EditMode::Editing);
}

void TransactionEditor::OnEditClicked() {
    const bool saving = m_mode == EditMode::Editing;
    try {
        if (saving) {
            SaveTransaction();
            EndEdit();
            emit Saved();
        } else {
            BeginEdit();
        }
    } catch (const std::exception& error) {
        ShowFailure(saving ? kSaveFailedTitle : kEditFailedTitle, error.what());
    } catch (...) {
        ShowFailure(saving ? kSaveFailedTitle : kEditFailedTitle,
                    "An unexpected error stopped the command.");
    }
}

void TransactionEditor::OnBoxTextChanged(DetailBox changed) {
    m_preview->Schedule();
    CheckBox(changed);
}

void TransactionEditor::PanelReplacing() {
    EndEdit();
    m_shown = ShownTransaction();
}

void TransactionEditor::TransactionShown(const ShownTransaction& shown) {
    m_shown = shown;
    CheckShownBoxes();
}

void TransactionEditor::CheckShownBoxes() {
    for (const DetailBox shown : MKesLib::kTransactionBoxes)
        CheckBox(shown);
}

void TransactionEditor::CheckBox(DetailBox checked) {
    auto& c = m_controls;
    try {
        if (checked == DetailBox::StockCode || c.Box(DetailBox::StockCode)->text().isEmpty())
            return;
        QLineEdit* box = c.Box(checked);
        const QString trimmed = TrimSpaces(box->text());
        if (checked == DetailBox::LastCost) {
            Ui::SetTextColour(box, trimmed == TrimSpaces(Ui::Tag(box)) ? Ui::kBlack : Ui::kMagenta);
            return;
        }
        const int row = c.lviTran->SelectedRow();
        if (row < 0)
            return;
        if (Ui::ShowsCutValue(box)) {
            Ui::SetTextColour(box, Ui::kBlack); // the listed value, cut only to be shown
            return;
        }
        const QString listed = c.lviTran->Model()->CellText(row, MKesLib::ListColumn(checked));
        Ui::SetTextColour(box, listed == trimmed ? Ui::kBlack : Ui::kMagenta);
        // LastInRowIndex counts rows from 1, the list from 0.
        if (checked == DetailBox::CostPrice && row + 1 == m_shown.LastInRowIndex &&
            Ui::Background(box) == Ui::kWhite)
            c.Box(DetailBox::LastCost)->setText(trimmed);
    } catch (...) {
        // A colour left as it was is no harm; the save compares the texts again.
    }
}

void TransactionEditor::OnDateBoxLeft() {
    try {
        QLineEdit* box = m_controls.Box(DetailBox::Date);
        if (box->isReadOnly())
            return;
        const QString company = CompanyDateBoxText(box->text());
        if (company != box->text())
            box->setText(company);
    } catch (...) {
        // The box keeps what was typed; the save sends it and shows a refusal.
    }
}

void TransactionEditor::SaveTransaction() {
    m_lastCostWritten = false;
    ClearRefusals();
    try {
        RunSave();
    } catch (const std::exception& error) {
        ShowSaveFailure(error.what());
    } catch (...) {
        ShowSaveFailure("An unexpected error stopped the save.");
    }
}

std::optional<SaveRequest> TransactionEditor::GatherRequest(bool tidyBoxes,
                                                            std::vector<DetailBox>* editedBoxes) {
    auto& c = m_controls;
    if (m_shown.StockCode.empty() || m_shown.RecordNumber.empty())
        return std::nullopt;
    Ui::ReportListView* list = c.lviTran;
    const int row = list->SelectedRow();
    if (row < 0)
        return std::nullopt;
    Ui::ReportListModel& model = *list->Model();
    if (S(model.RowTag(row)) != m_shown.RecordNumber)
        throw std::runtime_error("The transaction in the panel is not the one selected in the "
                                 "list, so nothing was saved.");

    SaveRequest request;
    request.StockCode = m_shown.StockCode;
    request.RecordNumber = m_shown.RecordNumber;
    request.DecimalSeparator = m_state.DecimalSeparator;
    for (const DetailBox field : MKesLib::kTransactionBoxes) {
        QLineEdit* box = c.Box(field);
        if (Ui::ShowsCutValue(box))
            continue;
        const int column = MKesLib::ListColumn(field);
        QString trimmed = TrimSpaces(box->text());
        // A date typed and saved without leaving its box is made the
        // company's form here, as leaving the box would have made it.
        if (field == DetailBox::Date && !box->isReadOnly() &&
            model.CellText(row, column) != trimmed)
            trimmed = CompanyDateBoxText(trimmed);
        if (tidyBoxes && box->text() != trimmed)
            box->setText(trimmed);
        if (model.CellText(row, column) != trimmed) {
            request.Edits.push_back({S(Ui::Tag(box)), S(trimmed)});
            if (editedBoxes)
                editedBoxes->push_back(field);
        }
    }
    QLineEdit* lastCost = c.Box(DetailBox::LastCost);
    if (m_state.AllowUpdate.Allows(DetailBox::LastCost) && !Ui::ShowsCutValue(lastCost)) {
        const QString trimmed = TrimSpaces(lastCost->text());
        if (tidyBoxes && lastCost->text() != trimmed)
            lastCost->setText(trimmed);
        if (trimmed != Ui::Tag(lastCost))
            request.LastCostText = S(trimmed);
    }
    return request;
}

void TransactionEditor::RunSave() {
    auto& c = m_controls;
    std::vector<DetailBox> editedBoxes;
    std::optional<SaveRequest> gathered;
    try {
        gathered = GatherRequest(true, &editedBoxes);
    } catch (const std::runtime_error& mismatch) {
        ShowSaveFailure(mismatch.what());
        return;
    }
    if (!gathered)
        return;
    const SaveRequest& request = *gathered;
    const int row = c.lviTran->SelectedRow();
    Ui::ReportListModel& model = *c.lviTran->Model();
    QLineEdit* lastCost = c.Box(DetailBox::LastCost);
    if (request.Edits.empty() && !request.LastCostText)
        return;
    Sage::StockData* component = m_component();
    if (!component) {
        ShowSaveFailure("The program is not connected to the company, so nothing was saved.");
        return;
    }

    m_lastCostWritten = request.LastCostText.has_value();
    const SaveOutcome outcome = SaveCorrection(*component, request);
    if (!outcome.Status.Ok()) {
        const QString why = Ui::ShownTextUtf8(outcome.Status.Reason());
        for (const DetailBox edited : editedBoxes)
            Ui::SayNotSaved(c.Box(edited), why);
        if (request.LastCostText)
            Ui::SayNotSaved(lastCost, why);
        ShowSaveFailure(outcome.Status.Reason() + "\n\nNothing of this correction was saved.");
        return;
    }
    std::vector<std::string> refusals;
    auto refused = [&](DetailBox box, const std::string& reason) {
        refusals.push_back(S(c.Label(box)->text()) + " - " +
                           (reason.empty() ? std::string("refused by the company") : reason));
    };
    for (std::size_t i = 0; i < editedBoxes.size(); ++i) {
        QLineEdit* box = c.Box(editedBoxes[i]);
        const int column = MKesLib::ListColumn(editedBoxes[i]);
        if (outcome.Saved[i]) {
            model.SetCellText(row, column, box->text());
            model.SetCellColour(row, column, Ui::kMagenta);
            Ui::SetTextColour(box, Ui::kBlack);
        } else {
            refused(editedBoxes[i], outcome.Refusals[i]);
            Ui::SayNotSaved(box, Ui::ShownTextUtf8(refusals.back()));
        }
    }
    if (request.LastCostText) {
        if (outcome.LastCostSaved) {
            // What the product now holds is the text to compare with, so an
            // unchanged box is not written again by a later save over a
            // price someone else has set meanwhile.
            Ui::SetTag(lastCost, lastCost->text());
            Ui::SetTextColour(lastCost, Ui::kBlack);
        } else {
            refused(DetailBox::LastCost, outcome.LastCostRefusal);
            Ui::SayNotSaved(lastCost, Ui::ShownTextUtf8(refusals.back()));
        }
    }
    ShowRefusals(refusals);
}

// The reload after the save shows a refused field's old value in black, so
// the refusal is said in the status bar, where it stays until the next load
// or save.
void TransactionEditor::ShowRefusals(const std::vector<std::string>& refusals) {
    if (refusals.empty())
        return;
    std::string text = "Not saved: ";
    for (std::size_t i = 0; i < refusals.size(); ++i)
        text += (i > 0 ? "; " : "") + refusals[i];
    m_statusBeforeRefusals = m_controls.StatusText->text();
    m_refusalStatus = Q(text);
    m_status.SetStatusText(text);
}

void TransactionEditor::ClearRefusals() {
    try {
        // A load since has put its own text there, which stays.
        if (!m_refusalStatus.isEmpty() && m_controls.StatusText->text() == m_refusalStatus)
            m_status.SetStatusText(S(m_statusBeforeRefusals));
    } catch (...) {
        // The old text stays; the save that follows still runs.
    }
    m_refusalStatus.clear();
    m_statusBeforeRefusals.clear();
}

void TransactionEditor::ShowSaveFailure(const std::string& reason) {
    ShowFailure(kSaveFailedTitle, reason);
}

void TransactionEditor::ShowFailure(const char* title, const std::string& reason) {
    try {
        m_status.ShowStopMessage(title, reason);
    } catch (...) {
        // Nothing is left to tell the user with.
    }
}

std::string TransactionEditor::GetSageFinYear(const std::string& /*dataPath*/) {
    // The component is logged in to the one company at DataPath, and reads
    // its setup again when another program has changed it since. The save
    // reads the year for itself.
    Sage::StockData* component = m_component();
    if (!component)
        return {};
    try {
        const auto year = ReadFinancialYear(*component);
        return year ? std::to_string(year->Year) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace Editing
