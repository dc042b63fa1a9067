// The window's words for the kinds of archive, looked up by the kind's name in the table of kinds:
// the kind selector's items, which the summary of a run repeats. They are Chinese source texts,
// shown through the form's translation context.
#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

namespace orvalen {

// The selector's item for the kind: "ZIP", "ZIP类"; the name itself for a kind without one here.
QByteArray SelectorItemOfKind(std::string_view name);
// The selector's last item, every kind at once.
QByteArray AllKindsSelectorItem();

// The kind's word in the summary of a run of the selector's item, in the window's language:
// nothing for all kinds, "" for no selection.
std::optional<std::string> SummaryWordOfSelectorItem(int item);

}  // namespace orvalen
