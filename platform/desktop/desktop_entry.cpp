/*
 * Reads desktop entry files in the key-file format. KeyFileLines splits the bytes into lines and
 * ParseKeyFileLine classifies each one. DesktopEntry::Parse keeps the values of keys in the group
 * named kDesktopEntryGroup, decoded from UTF-8 but still escaped, in values_, and records in
 * notText_ each key whose bytes failed to decode. The accessors unescape only when a value is
 * read, and EscapeDesktopValue does the reverse for writing one value.
 */
#include "platform/desktop/desktop_entry.h"

#include <QStringDecoder>

#include "platform/files/file_head.h"

namespace pylondex::platform {

namespace {

// GLib's ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return.
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes of 0x80 and up are allowed, so group names in UTF-8 pass.
bool IsGroupName(const QByteArray& name) {
  if (name.isEmpty()) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '[' || c == ']' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// Appends what the escape "\\" + `c` stands for; an unknown escape stays as it is.
void AppendUnescaped(QChar c, QString& text) {
  // For example, "\x" appends both the backslash and the x.
  switch (c.unicode()) {
    case u's': text.append(QLatin1Char(' ')); break;
    case u'n': text.append(QLatin1Char('\n')); break;
    case u't': text.append(QLatin1Char('\t')); break;
    case u'r': text.append(QLatin1Char('\r')); break;
    case u'\\': text.append(QLatin1Char('\\')); break;
    default: text.append(QLatin1Char('\\')).append(c); break;
  }
}

}  // namespace

QList<QByteArray> KeyFileLines(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  // For example, "a\nb\n" splits into "a", "b" and "", and the trailing empty piece is dropped;
  // empty input gives no lines.
  if (lines.back().isEmpty()) lines.removeLast();  // nothing after the last line feed
  return lines;
}

KeyFileLine ParseKeyFileLine(const QByteArray& line, QByteArray& name, QByteArray& value) {
  // A NUL ends what is read of a line, as it ends a C string.
  const qsizetype nul = line.indexOf('\0');
  QByteArray text = nul >= 0 ? line.left(nul) : line;
  // The carriage return is stripped only when no NUL cut the line, so lines ending CR LF read like
  // lines ending LF.
  if (nul < 0 && text.endsWith('\r')) text.chop(1);
  qsizetype start = 0;
  while (start < text.size() && IsAsciiSpace(text[start])) ++start;
  // A line that is empty, all white space, or starts with # after white space is a comment.
  if (start == text.size() || text[start] == '#') return KeyFileLine::Blank;

  // A group header is a bracketed name followed only by spaces or tabs. "[A] x" is not one, and it
  // then fails as a key line because it has no '='.
  if (text[start] == '[') {
    const qsizetype close = text.indexOf(']', start);
    qsizetype after = close + 1;
    while (close >= 0 && after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
    if (close >= 0 && after == text.size()) {
      name = text.mid(start + 1, close - start - 1);
      // The name ends at the first ']', so "[a[b]" gives "a[b", which IsGroupName rejects.
      return IsGroupName(name) ? KeyFileLine::Group : KeyFileLine::Other;
    }
  }

  const qsizetype equals = text.indexOf('=', start);
  // No '=' (index -1) or an '=' as the first non-blank character, which would leave an empty key,
  // gives Other.
  if (equals <= start) return KeyFileLine::Other;
  qsizetype keyEnd = equals;
  while (keyEnd > start && IsAsciiSpace(text[keyEnd - 1])) --keyEnd;
  qsizetype valueStart = equals + 1;
  while (valueStart < text.size() && IsAsciiSpace(text[valueStart])) ++valueStart;
  name = text.mid(start, keyEnd - start);
  value = text.mid(valueStart);  // blanks after the value are part of it
  return KeyFileLine::Key;
}

bool DesktopEntry::Read(const QString& path, qint64 maxBytes) {
  QByteArray bytes;
  // Any result other than FileHead::Read is parsed as no bytes, so Read returns false.
  if (ReadFileHead(path, maxBytes, bytes) != FileHead::Read) bytes.clear();
  return Parse(bytes);  // nothing read holds no group
}

bool DesktopEntry::Parse(const QByteArray& bytes) {
  values_.clear();
  notText_.clear();
  bool found = false;
  bool inGroup = false;
  QByteArray name;
  QByteArray value;
  for (const QByteArray& line : KeyFileLines(bytes)) {
    switch (ParseKeyFileLine(line, name, value)) {
      case KeyFileLine::Group:
        // A group named again goes on where it left off, so only the name decides.
        inGroup = name == kDesktopEntryGroup;
        found = found || inGroup;
        break;
      case KeyFileLine::Key:
        if (inGroup) {
          const QString key = QString::fromUtf8(name);
          // A stateless decoder is made for each value, so an error in one value doesn't carry
          // into the next.
          QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
          values_.insert(key, utf8(value));  // the last one counts
          // A later duplicate that decodes cleanly clears the mark, matching the value that was
          // kept.
          if (utf8.hasError()) notText_.insert(key);
          else notText_.remove(key);
        }
        break;
      case KeyFileLine::Blank:
      case KeyFileLine::Other:
        break;
    }
  }
  return found;
}

// A missing key gives an empty string. Value ignores notText_, while Text and List refuse those
// keys.
QString DesktopEntry::Value(const QString& key) const { return UnescapeDesktopValue(values_.value(key)); }

std::optional<QString> DesktopEntry::Text(const QString& key) const {
  if (!values_.contains(key) || notText_.contains(key)) return std::nullopt;
  return Value(key);
}

QStringList DesktopEntry::AllLocaleValues(const QString& key) const {
  // Key names are matched with their letter case, as the desktop reads them.
  QStringList values;
  for (auto it = values_.constBegin(); it != values_.constEnd(); ++it) {
    const QString& name = it.key();
    // For example, key "Name" matches "Name" and "Name[de]" but not "NameX" or "Name[".
    if (name == key || (name.startsWith(key) && name.size() > key.size() + 1 &&
                        name[key.size()] == QLatin1Char('[') && name.endsWith(QLatin1Char(']')))) {
      values.append(UnescapeDesktopValue(it.value()));
    }
  }
  return values;
}

QString DesktopEntry::LocaleValue(const QString& key, const QString& locale) const {
  QString rest = locale;
  QString modifier;
  const qsizetype at = rest.indexOf(QLatin1Char('@'));
  if (at >= 0) {
    modifier = rest.mid(at);
    rest.truncate(at);
  }
  const qsizetype dot = rest.indexOf(QLatin1Char('.'));
  if (dot >= 0) rest.truncate(dot);
  const qsizetype underscore = rest.indexOf(QLatin1Char('_'));
  const QString language = underscore >= 0 ? rest.left(underscore) : rest;
  // For example, locale "sr_RS.UTF-8@latin" gives rest "sr_RS", modifier "@latin" and language
  // "sr". The lookups then run Name[sr_RS@latin], Name[sr_RS], Name[sr@latin], Name[sr], and
  // finally the plain key.
  QStringList candidates;
  // An empty language, as from "" or "_RS", tries no localized key.
  if (!language.isEmpty()) {
    if (underscore >= 0 && !modifier.isEmpty()) candidates << rest + modifier;
    if (underscore >= 0) candidates << rest;
    if (!modifier.isEmpty()) candidates << language + modifier;
    candidates << language;
  }
  for (const QString& candidate : candidates) {
    const auto found = values_.constFind(key + QLatin1Char('[') + candidate + QLatin1Char(']'));
    if (found != values_.constEnd()) return UnescapeDesktopValue(*found);
  }
  return Value(key);
}

std::optional<bool> DesktopEntry::Boolean(const QString& key) const {
  const auto found = values_.constFind(key);
  if (found == values_.constEnd()) return std::nullopt;
  QString word = *found;
  // Trailing ASCII white space is dropped before comparing, and the match is case-sensitive, so
  // "True" gives nullopt.
  while (!word.isEmpty() && word.back().unicode() < 0x80 && IsAsciiSpace(static_cast<char>(word.back().unicode())))
    word.chop(1);
  if (word == QLatin1String("true") || word == QLatin1String("1")) return true;
  if (word == QLatin1String("false") || word == QLatin1String("0")) return false;
  return std::nullopt;
}

std::optional<QStringList> DesktopEntry::List(const QString& key) const {
  const auto found = values_.constFind(key);
  if (found == values_.constEnd() || notText_.contains(key)) return std::nullopt;
  return UnescapeDesktopList(*found);
}

QStringList UnescapeDesktopList(const QString& value) {
  QStringList list;
  QString piece;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == QLatin1Char(';')) {
      list << piece;
      piece.clear();
    } else if (c == QLatin1Char('\\') && i + 1 < value.size()) {
      const QChar next = value[++i];
      if (next == QLatin1Char(';')) piece += next;
      else AppendUnescaped(next, piece);
    } else {
      piece += c;
    }
  }
  // For example, "a;b;" and "a;b" both give [a, b], while "a;;b" gives [a, "", b].
  if (!piece.isEmpty()) list << piece;  // a final ";" adds no empty string
  return list;
}

QString UnescapeDesktopValue(const QString& value) {
  QString text;
  text.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    // A lone backslash at the end is copied as it is.
    if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) AppendUnescaped(value[++i], text);
    else text.append(value[i]);
  }
  return text;
}

QString EscapeDesktopValue(const QString& value) {
  QString text;
  text.reserve(value.size());
  for (const QChar c : value) {
    switch (c.unicode()) {
      // Semicolons and spaces inside the value are left as they are.
      case u'\\': text.append(QLatin1String("\\\\")); break;
      case u'\n': text.append(QLatin1String("\\n")); break;
      case u'\t': text.append(QLatin1String("\\t")); break;
      case u'\r': text.append(QLatin1String("\\r")); break;
      default: text.append(c); break;
    }
  }
  // Blanks at the start would be skipped when the line is read back.
  if (text.startsWith(QLatin1Char(' '))) text.replace(0, 1, QLatin1String("\\s"));
  // For example, " a " becomes "\sa\s". A single space becomes "\s" once, because after the first
  // replacement the text no longer ends in a space.
  if (text.endsWith(QLatin1Char(' '))) text.replace(text.size() - 1, 1, QLatin1String("\\s"));
  return text;
}

}  // namespace pylondex::platform
