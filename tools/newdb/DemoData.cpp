/*
 * Fills a database with a small, believable group: a fixed set of sections and events, and 24
 * students with relatives, visits and participations put together at random from the lists here.
 * The surnames are shuffled first, then a writer stores the sections and events, and then one
 * student at a time with everything that belongs to him. Rows of sections and events are referred
 * to by their place in the lists, counted from 1, so they must be written first, into tables that
 * number from 1. One generator with a constant seed supplies every draw, so the order of the draws
 * is part of the result.
 */
#include "DemoData.h"

#include "Random.h"
#include "SqliteDatabase.h"
#include "SqliteStatement.h"
#include "StudentInsert.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace newdb {

namespace {

// Must not exceed the number of surnames, 40, since each student takes the next entry of their
// shuffled order.
constexpr int kStudentCount = 24;

// Codes of Legal_representative.
constexpr int kMother = 1;
constexpr int kFather = 2;
constexpr int kTrustee = 4;
constexpr int kGrandmother = 5;

// Codes of Statutes_of_the_event.
constexpr int kPlanned = 1;
constexpr int kUnderWay = 2;
constexpr int kFinished = 3;
// Students are given no participation in an event with this status.
constexpr int kCancelled = 4;
constexpr int kPostponed = 5;

// Both forms of one family's surname: sons and fathers take the male one, daughters, mothers and
// grandmothers the female one.
struct Surname
{
    const char* male;
    const char* female;
};

// The size is written out, here and in the lists below, so it must change along with the entries:
// with one too few, the last element would hold null pointers. Trustees' surnames are drawn from
// this list too.
constexpr std::array<Surname, 40> kSurnames{{
    {"Иванов", "Иванова"},         {"Смирнов", "Смирнова"},   {"Кузнецов", "Кузнецова"},
    {"Попов", "Попова"},           {"Соколов", "Соколова"},   {"Лебедев", "Лебедева"},
    {"Новиков", "Новикова"},       {"Морозов", "Морозова"},   {"Волков", "Волкова"},
    {"Соловьёв", "Соловьёва"},     {"Васильев", "Васильева"}, {"Зайцев", "Зайцева"},
    {"Павлов", "Павлова"},         {"Семёнов", "Семёнова"},   {"Голубев", "Голубева"},
    {"Виноградов", "Виноградова"}, {"Богданов", "Богданова"}, {"Воробьёв", "Воробьёва"},
    {"Фёдоров", "Фёдорова"},       {"Михайлов", "Михайлова"}, {"Беляев", "Беляева"},
    {"Тарасов", "Тарасова"},       {"Белов", "Белова"},       {"Комаров", "Комарова"},
    {"Орлов", "Орлова"},           {"Киселёв", "Киселёва"},   {"Макаров", "Макарова"},
    {"Андреев", "Андреева"},       {"Ковалёв", "Ковалёва"},   {"Ильин", "Ильина"},
    {"Гусев", "Гусева"},           {"Титов", "Титова"},       {"Кудрявцев", "Кудрявцева"},
    {"Баранов", "Баранова"},       {"Куликов", "Куликова"},   {"Сорокин", "Сорокина"},
    {"Никитин", "Никитина"},       {"Шестаков", "Шестакова"}, {"Пономарёв", "Пономарёва"},
    {"Журавлёв", "Журавлёва"},
}};

// A man's first name with the patronymics that his son and daughter take.
struct FirstName
{
    // Used for fathers; the students' own first names come from separate lists. The patronymics
    // serve the adults as well, each taken from a freshly drawn entry.
    const char* name;
    const char* sonsPatronymic;
    const char* daughtersPatronymic;
};

constexpr std::array<FirstName, 20> kMensNames{{
    {"Александр", "Александрович", "Александровна"},
    {"Алексей", "Алексеевич", "Алексеевна"},
    {"Андрей", "Андреевич", "Андреевна"},
    {"Дмитрий", "Дмитриевич", "Дмитриевна"},
    {"Сергей", "Сергеевич", "Сергеевна"},
    {"Михаил", "Михайлович", "Михайловна"},
    {"Николай", "Николаевич", "Николаевна"},
    {"Владимир", "Владимирович", "Владимировна"},
    {"Евгений", "Евгеньевич", "Евгеньевна"},
    {"Игорь", "Игоревич", "Игоревна"},
    {"Олег", "Олегович", "Олеговна"},
    {"Павел", "Павлович", "Павловна"},
    {"Юрий", "Юрьевич", "Юрьевна"},
    {"Виктор", "Викторович", "Викторовна"},
    {"Роман", "Романович", "Романовна"},
    {"Константин", "Константинович", "Константиновна"},
    {"Иван", "Иванович", "Ивановна"},
    {"Вадим", "Вадимович", "Вадимовна"},
    {"Денис", "Денисович", "Денисовна"},
    {"Антон", "Антонович", "Антоновна"},
}};

constexpr std::array<const char*, 18> kBoysNames{
    "Артём",   "Максим", "Иван",    "Михаил",  "Даниил", "Кирилл", "Егор",  "Никита",  "Матвей",
    "Тимофей", "Илья",   "Алексей", "Дмитрий", "Андрей", "Глеб",   "Фёдор", "Ярослав", "Степан",
};

constexpr std::array<const char*, 18> kGirlsNames{
    "Анастасия", "Мария", "Дарья",  "Анна",    "Полина",    "Виктория",
    "Екатерина", "Софья", "Алиса",  "Ксения",  "Елизавета", "Вероника",
    "Варвара",   "Алёна", "Ульяна", "Валерия", "Милана",    "Арина",
};

// Also used for the aunt who is a trustee.
constexpr std::array<const char*, 14> kMothersNames{
    "Елена",  "Ольга",   "Наталья", "Татьяна", "Ирина",   "Светлана", "Юлия",
    "Марина", "Людмила", "Оксана",  "Галина",  "Евгения", "Надежда",  "Анна",
};

constexpr std::array<const char*, 6> kGrandmothersNames{
    "Валентина", "Тамара", "Нина", "Любовь", "Зинаида", "Раиса",
};

// Given to mothers and fathers alike, so the entries should suit either; the trustee and the
// grandmother get fixed texts instead.
constexpr std::array<const char*, 12> kJobs{
    "Инженер, ПАО «Пермские моторы»",
    "Учитель, МБОУ СОШ № 9",
    "Врач-терапевт, городская поликлиника № 4",
    "Продавец-консультант",
    "Водитель, ООО «Транссервис»",
    "Бухгалтер, ООО «Уралснаб»",
    "Индивидуальный предприниматель",
    "Медсестра, краевая больница",
    "Программист",
    "Сварщик, завод «Машиностроитель»",
    "Мастер участка, ЗАО «Пермтрансстрой»",
    "Член родительского комитета группы",
};

constexpr std::array<const char*, 10> kStreets{
    "ул. Ленина",  "ул. Сибирская", "ул. Куйбышева",  "ул. Мира",           "Комсомольский пр-т",
    "ул. Пушкина", "ул. Революции", "ул. Тимирязева", "ул. Екатерининская", "ул. Петропавловская",
};

constexpr std::array<const char*, 8> kSchools{
    "МБОУ СОШ № 12",       "МБОУ СОШ № 7",      "МАОУ СОШ № 22",  "МБОУ СОШ № 41",
    "МАОУ «Гимназия № 4»", "МАОУ «Лицей № 10»", "МБОУ СОШ № 135", "МАОУ СОШ № 55",
};

// Text rather than numbers, since they are only pasted into the phone number.
constexpr std::array<const char*, 5> kMobileCodes{"912", "902", "919", "950", "952"};

struct SectionRow
{
    const char* title;
    const char* description;
};

// The order matters: the first entry is taken to have id 1, the last id 8, and the visits are
// drawn from that range.
constexpr std::array<SectionRow, 8> kSections{{
    {"Секция спортивного бального танца",
     "Занятия по вторникам и четвергам в 18:00, зал № 2. Руководитель — Орлова Е. В."},
    {"Футбол", "Тренировки на стадионе колледжа по понедельникам, средам и пятницам в 16:30"},
    {"Шахматный клуб «Ладья»", "Турниры по субботам, подготовка к городским соревнованиям"},
    {"Хоровая студия «Камертон»", "Репетиции по средам в 17:00, каб. 108. Выступления на "
                                  "праздничных концертах"},
    {"Робототехника", "Конструирование и программирование роботов, каб. 214"},
    {"Театральная студия", "Постановка спектаклей к праздникам, актовый зал"},
    {"Волейбол", "Сборная колледжа, тренировки в спортзале № 1 по вторникам и пятницам"},
    {"Клуб волонтёров «Доброе сердце»", "Помощь приюту для животных и ветеранам района"},
}};

// The result here is that of the event as a whole; what a single student achieved is chosen by
// resultFor from the status.
struct EventRow
{
    const char* title;
    const char* date;
    const char* data;
    const char* result;
    int status;
};

// An entry's place plus one is taken as its id, and writeStudent goes back from the id to the
// entry to learn the status. Reordering the entries therefore changes who took part in what, but
// keeps ids and statuses matched.
constexpr std::array<EventRow, 10> kEvents{{
    {"Посвящение в студенты", "2025-09-19 15:00:00", "Актовый зал, для всей группы",
     "Проведено, участвовала вся группа", kFinished},
    {"Осенний кросс", "2025-10-04 10:00:00", "Стадион «Динамо», дистанция 1 км",
     "Группа заняла 2 место", kFinished},
    {"Олимпиада по математике", "2025-11-15 09:00:00", "Городской этап, ауд. 305",
     "Два призёра от группы", kFinished},
    {"Новогодний концерт", "2025-12-26 17:00:00", "Актовый зал, номер от группы",
     "Диплом за лучший номер", kFinished},
    {"Лыжня России", "2026-02-14 11:00:00", "Лыжная база «Динамо»", "Все участники дошли до финиша",
     kFinished},
    {"Конкурс чтецов", "2026-03-20 14:00:00", "Библиотека им. Горького",
     "Новая дата будет объявлена", kPostponed},
    {"Субботник", "2026-04-25 10:00:00", "Уборка парка, сбор у главного входа",
     "Убрана вся территория парка", kFinished},
    {"Экскурсия на завод", "2026-05-21 13:00:00", "ПАО «Пермские моторы», 15 человек",
     "Не состоялась по решению администрации", kCancelled},
    {"Научно-практическая конференция", "2026-12-15 10:00:00", "Секция «Информатика», 4 доклада",
     "Итоги подводятся", kUnderWay},
    {"Летние спортивные сборы", "2027-07-01 09:00:00", "Спортивный лагерь «Орлёнок»",
     "Итоги не подведены", kPlanned},
}};

constexpr std::array<const char*, 7> kFinishedResults{
    "Участие", "Диплом I степени", "Диплом II степени",    "Диплом III степени",
    "Грамота", "Благодарность",    "Сертификат участника",
};

// The default covers planned and postponed events; cancelled ones do not get here, as writeStudent
// passes over them. Only a finished event uses up a draw.
const char* resultFor(int status, Random& random)
{
    switch (status) {
    case kFinished:
        return random.pick<const char*>(kFinishedResults);
    case kUnderWay:
        return "Доклад принят";
    default:
        return "Заявка подана";
    }
}

std::string phone(Random& random)
{
    char text[32];
    std::snprintf(text, sizeof text, "+7 %s %03d-%02d-%02d", random.pick<const char*>(kMobileCodes),
                  random.below(1000), random.below(100), random.below(100));
    return text;
}

std::string address(Random& random)
{
    // The size counts bytes, and a Cyrillic letter takes two. The longest street, "ул.
    // Петропавловская", needs 36 bytes, which makes at most 61 for the whole address; a much
    // longer street would be cut off by snprintf.
    char text[128];
    std::snprintf(text, sizeof text, "г. Пермь, %s, %d-%d", random.pick<const char*>(kStreets),
                  random.between(1, 120), random.between(1, 180));
    return text;
}

std::string averageScore(Random& random)
{
    // Whole tenths from 32 to 50, split into two digits: 47 gives "4,7". The decimal separator is
    // a comma.
    const int tenths = random.between(32, 50);
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

// Up to count different numbers from 1 to n.
std::vector<int> distinctIds(Random& random, int count, int n)
{
    std::vector<int> ids;
    // The smaller of count and n is the goal, because asking for more different numbers than exist
    // would never end. A repeated draw is dropped: with count 3, the draws 5, 2, 5, 7 leave 5, 2
    // and 7.
    while (int(ids.size()) < std::min(count, n)) {
        const int id = random.between(1, n);
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    // Sorted so that a student's rows are written in the order of the ids and not of the draws.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Keeps the four statements that are needed for every student prepared for the whole run.
// writeSectionsAndEvents comes first, then writeStudent once per student. The database is held by
// reference and must outlive the writer.
class DemoWriter
{
public:
    explicit DemoWriter(SqliteDatabase& db)
        : m_db(db), m_student(db, studentInsert()),
          m_parent(db, "INSERT INTO Parents (SurnameP, NameP, Middle_NameP, Phohe, Data, ID_stud, "
                       "ID_legal) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
          m_visit(db, "INSERT INTO Section_visits (ID_stud, ID_section) VALUES (?1, ?2)"),
          m_activity(db, "INSERT INTO Activity (ID_event, ID_stud, Personal_results) "
                         "VALUES (?1, ?2, ?3)")
    {
    }

    // Called once, so its two statements are local and not kept as members. Both lists are written
    // in their own order, which is what lets an entry's place stand for its id.
    void writeSectionsAndEvents()
    {
        SqliteStatement section(m_db, "INSERT INTO Sections (Title, Descpription) VALUES (?1, ?2)");
        for (const SectionRow& row : kSections) {
            section.bindText(1, row.title);
            section.bindText(2, row.description);
            section.run();
        }
        SqliteStatement event(m_db, "INSERT INTO Event (Title, Date, Data, Result, "
                                    "ID_statutes_of_the_event) VALUES (?1, ?2, ?3, ?4, ?5)");
        for (const EventRow& row : kEvents) {
            event.bindText(1, row.title);
            event.bindText(2, row.date);
            event.bindText(3, row.data);
            event.bindText(4, row.result);
            event.bindInteger(5, row.status);
            event.run();
        }
    }

    // Writes the student first, because the relatives, visits and participations all carry his id.
    // The family is decided before anything is bound, so that the student's own row can already
    // say whether it is complete.
    void writeStudent(const Surname& surname, Random& random)
    {
        const bool boy = random.chance(50);
        // Drawn even when no father will be written, since the student's patronymic comes from
        // him. If he is written, it is under the same name: a father "Павел" has a son "Павлович"
        // or a daughter "Павловна".
        const FirstName& father = random.pick<FirstName>(kMensNames);

        // Most families are complete; the others are a mother alone, or an
        // aunt who is the student's trustee, sometimes with a grandmother.
        const int kind = random.below(10);
        // Of the ten values, 0 to 6 give both parents, 7 and 8 the mother alone, and 9 neither,
        // which brings in the trustee. A father therefore never appears without a mother.
        const bool withFather = kind < 7;
        const bool withMother = kind < 9;
        // Drawn apart from the kind of family, so a grandmother can join a complete one as well.
        const bool withGrandmother = random.chance(20);

        m_student.bindText(1, boy ? surname.male : surname.female);
        m_student.bindText(2, boy ? random.pick<const char*>(kBoysNames)
                                  : random.pick<const char*>(kGirlsNames));
        m_student.bindText(3, boy ? father.sonsPatronymic : father.daughtersPatronymic);
        m_student.bindText(4, phone(random));
        m_student.bindText(5, averageScore(random));
        m_student.bindText(6, random.pick<const char*>(kSchools));
        m_student.bindText(7, address(random));
        m_student.bindText(8, withFather && withMother ? "Полная" : "Неполная");
        m_student.bindText(9, boy ? "Не женат" : "Не замужем");
        // Stored day first, unlike the dates of the events, which begin with the year.
        m_student.bindText(10, random.chance(90) ? "01.09.2025" : "12.01.2026");
        m_student.run();
        // Has to be taken before any relative is inserted, since that would change the last id.
        const long long student = m_db.lastInsertId();

        if (withMother)
            writeParent(student, kMother, surname.female, random.pick<const char*>(kMothersNames),
                        random.pick<FirstName>(kMensNames).daughtersPatronymic,
                        random.pick<const char*>(kJobs), random);
        if (withFather)
            writeParent(student, kFather, surname.male, father.name,
                        random.pick<FirstName>(kMensNames).sonsPatronymic,
                        random.pick<const char*>(kJobs), random);
        if (!withMother) {
            // Drawn from all the surnames, so the aunt's may equal that of the student or of
            // another family in the group.
            const Surname& aunt = random.pick<Surname>(kSurnames);
            writeParent(student, kTrustee, aunt.female, random.pick<const char*>(kMothersNames),
                        random.pick<FirstName>(kMensNames).daughtersPatronymic,
                        "Тётя, попечитель с 2021 года", random);
        }
        if (withGrandmother)
            writeParent(
                student, kGrandmother, surname.female, random.pick<const char*>(kGrandmothersNames),
                random.pick<FirstName>(kMensNames).daughtersPatronymic, "Пенсионерка", random);

        for (int section : distinctIds(random, random.between(1, 3), int(kSections.size()))) {
            m_visit.bindInteger(1, student);
            m_visit.bindInteger(2, section);
            m_visit.run();
        }

        for (int event : distinctIds(random, random.between(2, 5), int(kEvents.size()))) {
            // Ids count from 1 and the array from 0: event 8 is kEvents[7].
            const int status = kEvents[std::size_t(event - 1)].status;
            // A cancelled event is dropped and not replaced by another. The list has one such
            // event, so a student who drew events 3 and 8 is left with a single participation.
            if (status == kCancelled)
                continue;
            m_activity.bindInteger(1, event);
            m_activity.bindInteger(2, student);
            m_activity.bindText(3, resultFor(status, random));
            m_activity.run();
        }
    }

private:
    // The status is the code of the relative's role, such as kMother, and goes into ID_legal; it
    // has nothing to do with the status of an event. The phone is drawn here, so each relative
    // gets a number of his own.
    void writeParent(long long student, int status, const char* surname, const char* name,
                     const char* patronymic, const char* data, Random& random)
    {
        m_parent.bindText(1, surname);
        m_parent.bindText(2, name);
        m_parent.bindText(3, patronymic);
        m_parent.bindText(4, phone(random));
        m_parent.bindText(5, data);
        m_parent.bindInteger(6, student);
        m_parent.bindInteger(7, status);
        m_parent.run();
    }

    // Needed after construction for the id of the student just inserted and for the two local
    // statements of writeSectionsAndEvents.
    SqliteDatabase& m_db;
    SqliteStatement m_student;
    SqliteStatement m_parent;
    SqliteStatement m_visit;
    SqliteStatement m_activity;
};

} // namespace

void insertDemoData(SqliteDatabase& db)
{
    // The constant seed starts the same sequence of draws on every run.
    Random random(20250901);

    // A surname is given to one student only, so that families stay apart.
    std::array<int, kSurnames.size()> order{};
    // Begins with the indexes 0 to 39 in order; the shuffle then only swaps them, so each index
    // stays in the array exactly once.
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // A Fisher-Yates shuffle from the end: place i is swapped with one drawn from 0 to i, itself
    // included, which is why the bound is i + 1. Stopping at i > 0 also keeps the unsigned index
    // from wrapping around.
    for (std::size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[std::size_t(random.below(int(i) + 1))]);

    DemoWriter writer(db);
    writer.writeSectionsAndEvents();
    // Takes the first 24 of the 40 shuffled indexes, so 16 surnames are left without a student.
    for (int i = 0; i < kStudentCount; ++i)
        writer.writeStudent(kSurnames[std::size_t(order[std::size_t(i)])], random);
}

} // namespace newdb
