/*
 * Keeps the program's texts in one id-sorted table of UTF-16 literals and serves them by binary
 * search, with a compile-time check enforcing the order that search relies on. Every text
 * LoadString returns passes through MarkRightToLeftLines, which adds a right-to-left mark to lines
 * where right-to-left letters follow a left-to-right start. IsolateLtr fences foreign text inside
 * a left-to-right isolate and replaces characters that could reorder its surroundings.
 * FillPlaceholder substitutes one value into a C-style "%s" text.
 */
#include "res/strings.h"

#include <algorithm>
#include <iterator>

#include "res/text_ids.h"

namespace pylondex {

namespace {

// One table row: the id LoadString searches for, and a pointer to a literal with static storage,
// valid for the whole run.
struct Entry {
  int id;
  const char16_t* text;
};

// Sorted by id.
constexpr Entry kTable[] = {
    {136, u"وضع الحماية"},
    {137, u"USB درع"},
    {138, u"USB فحص"},
    {139, u"حماية البيانات"},
    {140, u"أدوات النظام"},
    {141, u"حجر"},
    {142, u"حماية الكمبيوتر الخاص بك"},
    {143, u"يرجى حذف التهديدات"},
    {146, u"مساعدة"},
    {147, u"إعدادات"},
    {149, u"دروع مقيمة"},
    {150, u" حماية الكمبيوتر الخاص بك ضد أي تهديدات عبر محرك أقراص USB. "},
    {151, u"وضع الحماية"},
    {152, u"حماية الكمبيوتر الخاص بك ضد أي تهديدات عبر محرك أقراص USB ومنع الأشخاص غير المرخص لهم من سرقة البيانات الخاصة بك."},
    {154, u"منع فقدان البيانات"},
    {155, u"منع الأشخاص غير المصرح به من سرقة البيانات الخاصة بك."},
    {160, u"بدء التحديث"},
    {161, u"تمكين التحديث التلقائي."},
    {164, u"إصدار المنتج : "},
    {165, u"6.0.0.126"},
    {186, u" Keldrum Guardian هو حماية الكمبيوتر الخاص بك "},
    {187, u"فتح نافذة الرئيسية"},
    {188, u"خروج"},
    {189, u"تحديث"},
    {192, u" USB  تفحص محركات أقراص  "},
    {193, u"محركات أقراص USB مفتوحة بأمان"},
    {194, u" ويمكن العثور على وثيقة التعليمات. "},
    {196, u" فحص سريع أو USB تشغيل محركات الأقراص "},
    {197, u"يتم فحص محركات أقراص USB الخاصة بك..."},
    {198, u"لا توجد تهديدات بالبحث عن"},
    {199, u"تم اكتشاف تهديدات على محرك أقراص USB"},
    {200, u"درع USB"},
    {201, u"يفحص Keldrum Guardian محركات أقراص USB فور توصيلها ويحذف التهديدات التي يجدها عليها."},
    {202, u" التهديد "},
    {203, u" الدولة "},
    {205, u"حذف"},
    {206, u"حذف الكل"},
    {207, u"فتح امن"},
    {208, u"وأوصى طريقة لفتح محركات أقراص USB الخاص بك. فتح آمنة تتيح لك فتح محركات أقراص USB الخاص بك بأمان دون تشغيل الفيروس."},
    {209, u"محفوف بالمخاطر"},
    {210, u"حذف"},
    {211, u" Keldrum Guardian بالالتقاط محركات أقراص USB الخاص بك. الرجاء إعادة المحاولة هذا مرة أخرى بعد المسح. "},
    {213, u"فشل حذف"},
    {214, u"محرك أقراص USB الخاص بك قد يكون للقراءة فقط أو تشغيل البرامج الضارة."},
    {215, u"الرجاء حذف كافة التهديدات قبل فتح محركات أقراص USB الخاص بك."},
    {216, u" USB تفحص"},
    {217, u"تفحص محركات أقراص USB الخاص بك لوجود تهديدات."},
    {218, u" التهديد "},
    {219, u" الدولة "},
    {220, u"تفحص"},
    {221, u"وقف"},
    {222, u"حذف"},
    {223, u"حذف الكل"},
    {224, u"تلقيح USB"},
    {225, u"امنع البرامج الضارة من التشغيل التلقائي من محركات أقراص USB الخاص بك ومن الانتقال إلى أجهزة الكمبيوتر الأخرى."},
    {227, u"حذف"},
    {228, u" يتم التحقق من Keldrum Guardian محركات أقراص USB الخاص بك. الرجاء المحاولة مرة أخرى بعد فترة من الوقت هذا... "},
    {229, u"مشبوه"},
    {230, u"فشل حذف"},
    {231, u" USB لم يتم العثور على محرك "},
    {232, u" لم  يتم الكشف عن أي تهديدات"},
    {233, u"تم اكتشاف تهديدات"},
    {234, u"تم حذف كل التهديدات"},
    {235, u"مسح قيد"},
    {236, u"دعم الجهاز"},
    {237, u"دعم الكمبيوتر الخاص بك يمكن أن يمنع بعض البرامج الضارة من تنفيذ تلقائي على الكمبيوتر الخاص بك من محركات أقراص USB."},
    {238, u"دعم الكمبيوتر"},
    {239, u"لا تدعم الكمبيوتر"},
    {240, u"تلقيح الكمبيوتر"},
    {241, u"إزالة اللقاحات"},
    {242, u"التلقيح محرك أقراص USB"},
    {243, u"يمكن منع تطعيم محرك أقراص USB الخاص بك من دون قصد بث البرامج الضارة من أجهزة الكمبيوتر الأخرى حيث قمت بإدراج محركات أقراص USB الخاص بك."},
    {244, u"تلقيح USB"},
    {245, u" إزالة اللقاح "},
    {246, u" لقاح USB "},
    {247, u"وهناك لا حاجة لإجراء العملية في نظام التشغيل هذا"},
    {248, u" Pylondex فشل في الوصول إلى الاختيار registry.\r\nPlease إذا كان المستخدم الحالي الإدارية الحق في الوصول إلى التسجيل. "},
    {249, u"فشل التلقيح. الرجاء التحقق من إذا كان محرك أقراص USB الخاص بك للقراءة فقط."},
    {250, u"تم الانتهاء من التطعيم."},
    {251, u"تمت إزالة التطعيم..."},
    {252, u"دليل تم إنشاؤها بواسطة Keldrum Guardian يمنع الفيروسات في محاولة لمهاجمة الكمبيوتر الخاص بك عن طريق \"التشغيل التلقائي\". الرجاء تعديل أو حذفه."},
    {253, u"منع فقدان البيانات\r\n"},
    {254, u"توفير مستوى عال من الحماية ضد السرقة وعرضي إفشاء البيانات السرية."},
    {255, u"التحكم بالوصول إلى USB"},
    {256, u" منع الأشخاص غير المرخص لهم من نسخ البيانات الخاصة بك لمحركات أقراص USB. "},
    {257, u"USB  تحديد محرك أقراص "},
    {258, u"منع الأشخاص غير المرخص لهم من الاتصال محركات أقراص USB على الكمبيوتر الخاص بك، ووقف أي تهديدات من محركات أقراص USB."},
    {261, u" إذا كنت تريد نسخ الملفات إلى محركات أقراص USB الخاص بك، الرجاء إلغاء تأمين قبل الاتصال بمحركات أقراص USB الخاص بك. "},
    {262, u"إذا كنت تريد توصيل محركات أقراص USB على هذا الكمبيوتر، الرجاء إلغاء تأمين قبل الاتصال بمحركات أقراص USB الخاص بك."},
    {263, u"قفل"},
    {264, u"فتح"},
    {267, u"يجب إعادة تشغيل جهاز الكمبيوتر الخاص بك قبل الإعداد الجديدة نافذة المفعول."},
    {268, u" الرجاء قم بإزالة كافة محركات أقراص USB الاتصال بهذا الكمبيوتر. "},
    {269, u"ويتطلب Pylondex الإدارية الحق في القيام بعملية.\r\n\r\nif التي تستخدمها ويندوز 7 أو فيستا، الرجاء تشغيل البرنامج كمسؤول:\r\n1. قم بإنهاء التطبيق.\r\n2. انقر على الحق لنا رمز الاختصار على سطح المكتب الخاص بك وثم حدد \"تشغيل كمسؤول\" من القائمة."},
    {271, u"اعدادت كلمة السر"},
    {272, u"كلمة المرور القديمة:"},
    {273, u"كلمة المرور الجديدة"},
    {274, u" تأكيد كلمة المرور: "},
    {275, u"موافق"},
    {276, u"الغاء"},
    {277, u" كلمة المرور غير صحيحة. "},
    {278, u" لا تتطابق كلمات المرور التي كتبتها. "},
    {279, u" التحقق من كلمة المرور "},
    {280, u"لإجراء هذه العملية، يرجى إدخال كلمة المرور."},
    {281, u"الرقم السري"},
    {282, u"موافق"},
    {283, u"الغاء"},
    {284, u"ينبغي أن تكون كلمة المرور الخاصة بك أكثر من 20 حرفاً."},
    {285, u" فشلت العملية.\r\n أخرى البرمجيات الأمنية حالت دون ناتجنا العامل. "},
    {286, u"أدوات النظام"},
    {287, u"استعادة التغييرات الضارة وحذف الملفات غير الضرورية على الكمبيوتر."},
    {288, u" تنظيف القرص "},
    {289, u"احذف الملفات غير الضرورية والبرامج الخبيثة التي تبقى في ذاكرة التخزين المؤقت للمتصفح وسلة المحذوفات."},
    {290, u"إصلاح نظام"},
    {291, u"يمكنك إصلاح النظام الخاص بك لاستعادة التغييرات الضارة التي تنتجها الخبيثة."},
    {294, u"تسغيل قائمة"},
    {295, u"إظهار قائمة بالتطبيقات التي يتم تنفيذها أثناء تسجيل الدخول إلى سطح المكتب."},
    {296, u" تأمين مراقبة محرك أقراص USB وليس هناك حاجة لإجراء العملية. "},
    {297, u"المحتوى"},
    {298, u" الدولة "},
    {299, u"بدء تنظيف"},
    {300, u" تم الحذف "},
    {301, u"إفراغ سلة المحذوفات "},
    {302, u"ناجح"},
    {303, u"المحتوى"},
    {304, u"الدولة"},
    {305, u"بدء إصلاح"},
    {306, u"استعادة"},
    {307, u"للحصول على قائمة العناصر المستعادة ، يرجى قراءة الوثيقة."},
    {309, u"التطبيق"},
    {310, u" الأمر "},
    {311, u"المكان"},
    {312, u"تحديث"},
    {313, u"تعطيل"},
    {314, u"هل تريد تعطيل البدء التلقائي للبرامج المختارة؟"},
    {315, u"حجر"},
    {316, u"جميع الملفات غير الآمنة التي قمت بحذفها مشفرة وانتقل إلى دليل الحجر الصحي."},
    {317, u"الأصل"},
    {318, u"حجر"},
    {319, u"تحديث"},
    {320, u"استعادة"},
    {321, u"فارغة"},
    {322, u"استعادة الملف من الحجر الصحي إلى الملف الأصلي."},
    {323, u"حذف كافة الملفات المعزولة تماما."},
    {324, u"وقد نجح استعادة% s."},
    {325, u"فشلت استعادة %s. ربما يوجد ملف بالاسم نفسه أو أن المجلد للقراءة فقط."},
    {326, u"تمت استعادة %s إلى سطح المكتب الخاص بك."},
    {328, u"تحديث"},
    {329, u"التحقق من وجود تحديثات."},
    {330, u"تحديث"},
    {331, u"تتوفر تحديثات جديدة."},
    {334, u"Morvelhaven"},
    {335, u"زيارة موقعنا على الانترنت."},
    {336, u"دعم"},
    {337, u"الحصول على الدعم التقني."},
    {text::kProductName, u"Keldrum Guardian"},
    {text::kAutoDeleteBox, u"حذف التهديدات تلقائيا"},
    {text::kUpdaterFailed, u"The update program can not run.\r\nPlease try again or reinstall the software."},
    {text::kScanAnimationName, u"مؤشر تقدم الفحص"},
    {text::kScanResultsName, u"التهديدات التي وجدها الفحص"},
    {text::kScanStatusName, u"حالة الفحص"},
    {text::kUpdateCheckFailedDescription, u"تعذر التحقق من وجود تحديثات."},
    {text::kShieldResultsName, u"التهديدات التي وجدها الدرع"},
    {text::kPopupCloseName, u"إغلاق"},
    {text::kAutostartEntryUnwritable, u"تعذر تعطيل البرنامج: لا يمكن الكتابة في مجلد البدء التلقائي الخاص بك."},
    {text::kSelectAllRows, u"تحديد الكل"},
    {text::kSignatureChecksOff, u"فحص التواقيع متوقف: خدمة ClamAV (clamd) غير متوفرة."},
    {text::kSignatureTimedOut, u"توقف فحص التواقيع: لم تستجب clamd في الوقت المحدد."},
    {text::kSignatureLost, u"توقف فحص التواقيع: انقطع الاتصال بـ clamd."},
    {text::kSignatureNotClamd, u"توقف فحص التواقيع: المقبس المحدد ليس لـ clamd."},
    {text::kHelperUnavailable, u"تعذر إجراء التغيير: الخدمة المساعدة pylondex-helper غير متاحة على ناقل النظام (D-Bus)."},
    {text::kDesktopHasNoAutorunSetting, u"لا يوجد إعداد للتشغيل التلقائي"},
    {text::kTrayCommands, u"القائمة"},
};

// Every id must be strictly greater than the one before it, which rules out both misordering and
// duplicates; for example 209 twice, or 337 placed after 901.
constexpr bool IsSortedAndUnique() {
  for (size_t i = 1; i < std::size(kTable); ++i) {
    if (kTable[i - 1].id >= kTable[i].id) return false;
  }
  return true;
}
// Fails the build when an entry is inserted out of place. Without it, lower_bound in LoadString
// could miss an existing id or pick either of two duplicates.
static_assert(IsSortedAndUnique(), "string table ids must be sorted and unique");

// Only strong right-to-left letters count; digits, blanks and punctuation match neither class.
bool IsRightToLeftLetter(QChar c) {
  const QChar::Direction direction = c.direction();
  return direction == QChar::DirR || direction == QChar::DirAL;
}

// Each line that holds a right-to-left letter but whose first strong letter is left-to-right gets
// the right-to-left mark before that letter, so the paragraph takes the direction of the program.
QString MarkRightToLeftLines(const QString& text) {
  QString marked;
  marked.reserve(text.size() + 4);
  qsizetype lineStart = 0;
  // With <=, text ending in a line feed still yields a final empty line, and empty text yields one
  // empty line. After the last line, lineStart becomes size + 1 and the loop stops.
  while (lineStart <= text.size()) {
    qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
    if (lineEnd < 0) lineEnd = text.size();
    const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
    const bool holdsRightToLeft = std::any_of(line.begin(), line.end(), IsRightToLeftLetter);
    // Counts leading blanks so the mark lands after them. For "  USB x", with x an Arabic letter,
    // firstLetter is 2 and the result is two blanks, U+200F, then "USB x".
    qsizetype firstLetter = 0;
    while (firstLetter < line.size() && line[firstLetter].isSpace()) ++firstLetter;
    // isRightToLeft judges by the first strong letter, so a line already starting right to left,
    // or already marked, gets no second mark.
    if (holdsRightToLeft && !line.isRightToLeft()) {
      marked += line.left(firstLetter);
      marked += QChar(0x200F);
      marked += line.mid(firstLetter);
    } else {
      marked += line;
    }
    // Restores the line feed the split consumed, except after the last line, so the output has as
    // many line feeds as the input.
    if (lineEnd < text.size()) marked += QLatin1Char('\n');
    lineStart = lineEnd + 1;
  }
  return marked;
}

}  // namespace

// lower_bound returns the first entry whose id is not below `id`. For 148, which is absent, it
// lands on 149 and the id check returns the empty text. For an id past the largest, it returns
// end.
QString LoadString(int id) {
  const auto found = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                                      [](const Entry& entry, int wanted) { return entry.id < wanted; });
  if (found == std::end(kTable) || found->id != id) return {};
  // The table holds texts unmarked, so the marks are added on each call.
  return MarkRightToLeftLines(QString::fromUtf16(found->text));
}

// Each input unit becomes exactly one output unit, so the reservation of two extra units for the
// isolate marks is exact.
QString IsolateLtr(const QString& text) {
  QString shown;
  shown.reserve(text.size() + 2);
  shown += QChar(0x2066);
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    // Bidirectional controls are replaced because inside the isolate they would still act on the
    // wrapped text. A stray U+2069 would also close the outer isolate early.
    const bool directional = unit == 0x061C || unit == 0x200E || unit == 0x200F || (unit >= 0x202A && unit <= 0x202E) ||
                             (unit >= 0x2066 && unit <= 0x2069);
    // C0 controls map to their pictures by offset: line feed 0x0A becomes U+240A, and escape 0x1B
    // becomes U+241B. Delete 0x7F has its picture at U+2421. C1 controls 0x80 to 0x9F, which have
    // none, become U+FFFD, as direction marks do.
    if (unit < 0x20)
      shown += QChar(char16_t(0x2400 + unit));  // the control pictures block
    else if (unit == 0x7F)
      shown += QChar(char16_t(0x2421));
    else if ((unit >= 0x80 && unit < 0xA0) || directional)
      shown += QChar(QChar::ReplacementCharacter);
    else
      shown += c;
  }
  // The closing isolate is always added, so empty text yields just the two marks.
  shown += QChar(0x2069);
  return shown;
}

// Copies `text` unit by unit and fills only the first "%s": "a %s b %s" with x gives "a x b %s". A
// "%" at the very end, or one before anything other than "%" or flags and "s", is copied as it is.
QString FillPlaceholder(const QString& text, const QString& value) {
  // The printf flag characters. Any run of them between "%" and "s" is skipped, so "% s" and "%-s"
  // fill like "%s".
  static const QString kFlags = QStringLiteral("-+ #0");
  QString filled;
  filled.reserve(text.size() + value.size());
  bool used = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char('%') || i + 1 == text.size()) {
      filled += text[i];
      continue;
    }
    // The second percent is consumed here, so "100%%s" gives "100%s" with no substitution.
    if (text[i + 1] == QLatin1Char('%')) {
      filled += QLatin1Char('%');
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    while (end < text.size() && kFlags.contains(text[end])) ++end;
    // When the flags run to the end, or are followed by something other than "s", or a value was
    // already used, only the "%" is copied. The following iterations then copy the flags
    // themselves.
    if (!used && end < text.size() && text[end] == QLatin1Char('s')) {
      filled += value;
      used = true;
      // Pointing i at the "s" lets the loop's increment step past the whole placeholder.
      i = end;
      continue;
    }
    filled += text[i];
  }
  return filled;
}

}  // namespace pylondex
