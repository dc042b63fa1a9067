// Who stands behind Orvalen: the one place for the web site, the support address and the credit
// that the Help menu and the About box show and open.
#pragma once

#include <QUrl>
#include <QUrlQuery>

namespace orvalen {

inline constexpr char kHomepage[] = "https://orvalen.example.org";
inline constexpr char kSupportMail[] = "support@orvalen.example.org";
inline constexpr char kAuthorCredit[] = "Orvalen 开发组";

// "mailto:" the support address with a subject line.
inline QUrl SupportMailUrl(const QString& subject) {
  QUrl url(QStringLiteral("mailto:") + QLatin1String(kSupportMail));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), subject);
  url.setQuery(query);
  return url;
}

}  // namespace orvalen
