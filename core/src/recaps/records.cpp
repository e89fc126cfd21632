#include "quillmark/recaps.h"

namespace quillmark {

Json recap_to_json(const Recap& recap) {
    Json object = Json::object();
    object["period"] = recap.period;
    object["periodKey"] = recap.period_key;
    object["rating"] = recap.rating ? Json(*recap.rating) : Json(nullptr);
    object["wentWell"] = recap.went_well;
    object["improve"] = recap.improve;
    object["focus"] = recap.focus;
    object["notes"] = recap.notes;
    object["focusCheck"] = recap.focus_check ? Json(*recap.focus_check) : Json(nullptr);
    object["updated"] = recap.updated;
    object["written"] = recap.written ? Json(*recap.written) : Json(nullptr);
    object["legacy"] = recap.legacy;
    object["legacyEmotionalState"] = recap.legacy_emotional_state;
    return object;
}

Result<std::vector<Recap>> read_recaps(Database& db) {
    std::vector<Recap> recaps;
    QM_TRY(db.query("SELECT period,period_key,rating,went_well,improve,focus,notes,updated,written,focus_check "
                    "FROM recaps ORDER BY period,period_key",
                    {}, [&](const Row& row) -> Status {
                        Recap recap;
                        recap.period = row.get_text(0);
                        recap.period_key = row.get_text(1);
                        recap.rating = row.get_opt_int(2);
                        recap.went_well = row.get_text(3);
                        recap.improve = row.get_text(4);
                        recap.focus = row.get_text(5);
                        recap.notes = row.get_text(6);
                        recap.updated = row.get_text(7);
                        recap.written = row.get_opt_text(8);
                        std::string focus_check = row.get_text(9);
                        if (!focus_check.empty()) recap.focus_check = std::move(focus_check);
                        recaps.push_back(std::move(recap));
                        return {};
                    }));
    return recaps;
}

}  // namespace quillmark
