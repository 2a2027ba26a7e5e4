/*
 * Keeps at most one Qt translator installed: each Use removes the previous one before it looks for
 * the next, so an English or failed request leaves none.
 */
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace orv {

QtTranslations::QtTranslations() = default;

QtTranslations::~QtTranslations() {
  // The application holds only a bare pointer, so the translator must be removed before the member
  // destroys it.
  if (translator_ != nullptr) QCoreApplication::removeTranslator(translator_.get());
}

bool QtTranslations::Use(const std::string& locale, const QString& folder) {
  if (translator_ != nullptr) {
    QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
  }
  const QLocale wanted(QString::fromStdString(locale));
  if (locale.empty() || wanted.language() == QLocale::English) return false;
  auto translator = std::make_unique<QTranslator>();
  const QString from =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  if (!translator->load(wanted, QStringLiteral("qtbase"), QStringLiteral("_"), from)) return false;
  QCoreApplication::installTranslator(translator.get());
  // The move keeps the translator's address, which the application now holds.
  translator_ = std::move(translator);
  return true;
}

}  // namespace orv
