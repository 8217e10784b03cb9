/*
 * Holds one compile-time view per text, each over a string literal, so a view can be stored or
 * passed on without a lifetime to manage. The runner picks a text together with a job status, and
 * update_job_status then writes it both as the job's message and as a new line in its log. A few
 * entries are prefixes that end in a colon and a space, and the rest are whole sentences. The
 * Turkish letters must be compiled as UTF-8, because the JSON writer replaces invalid bytes with
 * U+FFFD.
 */
#pragma once
// The user-facing texts of planning, admission, the runner and pinned-version installs. They are shown
// unchanged by the page and stored in job messages, so they must stay byte for byte as they are.
#include <string_view>

namespace vantora::texts {

// Planning of start_operation.
inline constexpr std::string_view agreement_required = "Kurulumdan önce planı ve lisansları onayla.";
inline constexpr std::string_view windows_11_required = "Bu sürüm Windows 11 x64 gerektirir.";
inline constexpr std::string_view invalid_selection = "Geçerli bir araç seçimi gerekiyor.";
inline constexpr std::string_view duplicate_tool = "Aynı araç iki kez kurulamaz.";
inline constexpr std::string_view unknown_tool = "Katalog dışı araç reddedildi.";
inline constexpr std::string_view no_channel =
    "Bu kurulum WinGet ile eşleştirilemedi. Paket kanalını ayrıntılardan seç.";
inline constexpr std::string_view update_channel_changed = "Güncelleme kanalı değişti. Planı yeniden incele.";
inline constexpr std::string_view target_version_changed =
    "Hedef sürüm değişti. Güncelleme planını yeniden incele.";

// Admission.
inline constexpr std::string_view queue_busy = "Bir işlem zaten devam ediyor.";
inline constexpr std::string_view empty_plan = "Boş işlem planı reddedildi.";
inline constexpr std::string_view job_waiting = "İşlem sırasında bekliyor.";

// Runner: gates and prechecks.
inline constexpr std::string_view job_not_found = "İş bulunamadı.";
// Used when the cancel flag is already set as the job reaches the gate, before its status turns to
// prechecking. A cancel that arrives during the precheck ends with cancelled_before_installer
// instead.
inline constexpr std::string_view cancelled_before_start = "İşlem başlamadan iptal edildi.";
// Covers three cases: the job named by dependsOn is missing, it ended as something other than
// succeeded or skipped, or it asks for a restart. A dependency that succeeded with rebootRequired
// set therefore still leads here.
inline constexpr std::string_view dependency_not_met =
    "Önceki sürüm güvenle kaldırılamadı veya yeniden başlatma gerekiyor. Yeni sürüm kurulmadı.";
inline constexpr std::string_view prechecking = "Mevcut kurulum kontrol ediliyor…";
// Sent down the runner's failure path, so besides marking this job needs_attention it also cancels
// the rest of the plan.
inline constexpr std::string_view precheck_unverifiable =
    "Mevcut kurulum doğrulanamadı. İşlem başlatılmadı; WinGet kaynağını kontrol et.";
// For an install without a target version. Any detected installation of the tool is enough, even
// one from another package.
inline constexpr std::string_view already_installed = "Bu araç zaten kurulu; yeniden yüklenmedi.";
// For an install with a target version. With 2.0 wanted, the job's package at 1.9 gives this text
// and at 2.0 gives pinned_version_present. The tool "node" also ends here when it is installed
// only through other packages.
inline constexpr std::string_view pinned_version_changed =
    "Mevcut sürüm değişti veya kaldırılmadı. Sürüm planını yeniden incele.";
inline constexpr std::string_view pinned_version_present = "Seçilen sürüm zaten kurulu.";
inline constexpr std::string_view upgrade_unverifiable = "Kurulu araç doğrulanamadı. Güncelleme başlatılmadı.";
inline constexpr std::string_view upgrade_target_present = "Onaylanan sürüm zaten kurulu.";
// Goes with the status skipped, which counts as a met dependency, so an install that waits for
// this removal can still go on.
inline constexpr std::string_view uninstall_not_found = "Araç envanterde bulunmadı; kaldırma işlemi başlatılmadı.";
inline constexpr std::string_view uninstall_version_changed = "Kaldırılacak sürüm değişti. İşlem başlatılmadı.";
inline constexpr std::string_view cancelled_before_installer = "Yükleyici başlamadan iptal edildi.";
// Chosen when the installed version differs from the currentVersion of the known update. Without a
// known update, any installed version that could be read counts as a mismatch.
inline constexpr std::string_view installed_version_changed =
    "Kurulu sürüm plan hazırlandıktan sonra değişti. Güncellemeleri yeniden denetle.";

// Runner: installer and verification.
inline constexpr std::string_view installing_machine =
    "Yeni sürüm makine geneline kuruluyor. Gerekirse Windows izin penceresini onayla.";
inline constexpr std::string_view removing_user_copy = "Eski kullanıcı kapsamındaki kurulum kaldırılıyor…";
inline constexpr std::string_view installer_running =
    "WinGet yükleyicisi çalışıyor. Gerekirse Windows izin penceresini onayla.";
// installer_start_error appends the error description directly, so the trailing space has to stay.
inline constexpr std::string_view installer_start_failed_prefix = "Yükleyici başlatılamadı: ";
inline constexpr std::string_view installer_failed =
    "Yükleyici tamamlanamadı. Ayrıntıları günlükten inceleyip yeniden deneyebilirsin.";
inline constexpr std::string_view verifying = "Kurulum sonucu WinGet envanteriyle doğrulanıyor…";
// Also used when the inventory shows the expected result but a log reader failed or was left
// behind, since the stored log may then be incomplete.
inline constexpr std::string_view not_verified =
    "Yükleyici tamamlandı; kurulum veya günlük kaydı bütünüyle doğrulanamadı. Sistemi yeniden tara.";
inline constexpr std::string_view install_verified =
    "Kurulum doğrulandı. Açık terminalleri yeniden başlatman gerekebilir.";
inline constexpr std::string_view upgrade_verified = "Güncelleme onaylanan hedef sürümle doğrulandı.";
inline constexpr std::string_view uninstall_verified = "Araç kaldırıldı; WinGet envanterinde artık bulunmuyor.";

// Version lists and pinned-version installs.
inline constexpr std::string_view tool_not_found = "Araç bulunamadı.";
inline constexpr std::string_view versions_start_failed_prefix = "Sürümler alınamadı: ";
inline constexpr std::string_view versions_source_failed =
    "Bu kanalın sürümleri kaynaktan alınamadı. Başka bir kanal seç veya bağlantını kontrol et.";
inline constexpr std::string_view versions_empty = "Kaynak doğrulanabilir bir sürüm listesi döndürmedi.";
inline constexpr std::string_view version_agreement_required = "Kurulum planını ve lisansları onayla.";
inline constexpr std::string_view version_windows_11_required = "Windows 11 gerekiyor.";
inline constexpr std::string_view versions_not_loaded = "Önce sürüm listesini kaynaktan yükle.";
inline constexpr std::string_view tool_not_scanned = "Araç taranamadı.";
inline constexpr std::string_view version_scan_unknown =
    "Mevcut kurulum doğrulanamadı. Kaynak bağlantısını kontrol et.";
inline constexpr std::string_view version_not_in_list =
    "Seçilen sürüm kaynakta doğrulanmadı. Sürüm listesini yeniden yükle.";
inline constexpr std::string_view replacement_gone =
    "Değiştirilecek kurulum artık bulunmuyor. Planı yeniden incele.";
inline constexpr std::string_view several_installations =
    "Birden fazla mevcut kurulum var. Değiştirilecek kurulumu tek tek yönet.";
inline constexpr std::string_view replacement_needs_consent = "Mevcut sürümün değiştirilmesi ayrıca onaylanmalı.";
inline constexpr std::string_view installed_copy_changed =
    "Kurulu sürüm değişti. Sistemi yeniden tara ve planı incele.";

}  // namespace vantora::texts
