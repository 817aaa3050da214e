# Windows facts for the internal examination and the Windows scan. Reads only;
# changes nothing. Prints one compact JSON object; a source that cannot be
# read leaves its key out (numbers, flags) or empty (texts, lists) and never
# stops the script.
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false

# A registry value as a whole number, or $null when the key or value is missing.
function Wert($pfad, $name) {
  $v = Get-ItemProperty -Path $pfad -Name $name
  if ($null -eq $v) { return $null }
  try { return [int64]$v.$name } catch { return $null }
}

function Setze($schluessel, $wert) {
  if ($null -ne $wert) { $f[$schluessel] = $wert }
}

# The lines of a powercfg query of the active plan, joined by one blank.
function Abfrage($gruppe, $einstellung) {
  return [string]((powercfg /query SCHEME_CURRENT $gruppe $einstellung) -join ' ')
}

function Runde($zahl) {
  return [int64][math]::Round([double]$zahl, [MidpointRounding]::AwayFromZero)
}

$f = [ordered]@{}
$o = Get-CimInstance Win32_OperatingSystem | Select-Object -First 1
$cs = Get-CimInstance Win32_ComputerSystem | Select-Object -First 1

$f.osBuild = [string]$o.BuildNumber
Setze 'schnellstart' (Wert 'HKLM:\SYSTEM\CurrentControlSet\Control\Session Manager\Power' 'HiberbootEnabled')
$f.usbPlan = Abfrage '2a737441-1930-4402-8d77-b2bebba308a3' '48e6b7a6-50f5-4782-a5d4-53bb8f07e226'
$f.aspmPlan = Abfrage '501a4d13-42af-4429-9fd1-a8218c268e20' 'ee12f906-d277-404b-b6da-e5fa1a576df5'

# Per-device power management; the class normally needs administrator rights.
$lesbar = $false
$enable = @{}
try {
  foreach ($m in @(Get-CimInstance -Namespace 'root\wmi' -ClassName MSPower_DeviceEnable -ErrorAction Stop)) {
    $enable[([string]$m.InstanceName).ToUpperInvariant()] = [bool]$m.Enable
  }
  $lesbar = $true
} catch { }
$f.usbLesbar = $lesbar
$f.usbGeraete = @(Get-PnpDevice -PresentOnly | Where-Object { ([string]$_.InstanceId) -like 'USB\*' } | ForEach-Object {
  $name = [string]$_.FriendlyName
  if ($name -eq '') { $name = [string]$_.Name }
  $g = [ordered]@{ Id = [string]$_.InstanceId; Name = $name; Klasse = [string]$_.Class }
  $s = ([string]$_.InstanceId + '_0').ToUpperInvariant()
  if ($enable.ContainsKey($s)) { $g.Enable = $enable[$s] }
  $g
})

Setze 'hags' (Wert 'HKLM:\SYSTEM\CurrentControlSet\Control\GraphicsDrivers' 'HwSchMode')
Setze 'spielmodus' (Wert 'HKCU:\Software\Microsoft\GameBar' 'AutoGameModeEnabled')
Setze 'spielmodusErlaubt' (Wert 'HKCU:\Software\Microsoft\GameBar' 'AllowAutoGameMode')
Setze 'hintergrundAppsAus' (Wert 'HKCU:\Software\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications' 'GlobalUserDisabled')

$mp = Get-MpPreference
$f.defenderLesbar = ($null -ne $mp)
if ($null -ne $mp) {
  $f.defenderAusnahmen = @($mp.ExclusionPath | Where-Object { [string]$_ -ne '' } | ForEach-Object { [string]$_ })
}

Setze 'updateStart' (Wert 'HKLM:\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings' 'ActiveHoursStart')
Setze 'updateEnde' (Wert 'HKLM:\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings' 'ActiveHoursEnd')
if ($null -ne $cs.AutomaticManagedPagefile) { $f.pagefileAuto = [bool]$cs.AutomaticManagedPagefile }
$f.ramMB = Runde ([double]$cs.TotalPhysicalMemory / 1MB)
$f.pagefiles = @(Get-CimInstance Win32_PageFileUsage | ForEach-Object {
  [ordered]@{ Name = [string]$_.Name; GroesseMB = [int64]$_.AllocatedBaseSize }
})

# Autostart: the Run keys, then the Startup folders, each with the key in
# which Task Manager marks an item as turned off (first byte odd).
# Get-ItemProperty adds these five properties of its own to a key's values;
# a real value whose name merely begins with PS is an autostart item.
$psEigene = @('PSPath', 'PSParentPath', 'PSChildName', 'PSDrive', 'PSProvider')
function Aktiv($frei, $name) {
  if ($null -eq $frei) { return $true }
  foreach ($e in $frei.PSObject.Properties) {
    if ($psEigene -contains $e.Name) { continue }
    if ($e.Name -ne $name) { continue }
    $d = @($e.Value)
    if ($d.Count -eq 0) { return $true }
    try { return ([int64]$d[0] % 2) -eq 0 } catch { return $true }
  }
  return $true
}
$freigaben = 'Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved'
$f.autostart = @(
  foreach ($paar in @(
      @('HKCU:\Software\Microsoft\Windows\CurrentVersion\Run', ('HKCU:\' + $freigaben + '\Run')),
      @('HKLM:\Software\Microsoft\Windows\CurrentVersion\Run', ('HKLM:\' + $freigaben + '\Run')),
      @('HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Run', ('HKLM:\' + $freigaben + '\Run32')))) {
    $ort = $paar[0]
    $w = Get-ItemProperty -Path $ort
    if ($null -eq $w) { continue }
    $frei = Get-ItemProperty -Path $paar[1]
    foreach ($e in $w.PSObject.Properties) {
      if ($psEigene -contains $e.Name) { continue }
      [ordered]@{ Ort = $ort; Name = [string]$e.Name; Befehl = [string]$e.Value; Aktiv = (Aktiv $frei $e.Name) }
    }
  }
  foreach ($paar in @(
      @([Environment]::GetFolderPath('Startup'), ('HKCU:\' + $freigaben + '\StartupFolder')),
      @([Environment]::GetFolderPath('CommonStartup'), ('HKLM:\' + $freigaben + '\StartupFolder')))) {
    $ordner = [string]$paar[0]
    if ($ordner -eq '') { continue }
    $frei = Get-ItemProperty -Path $paar[1]
    foreach ($d in @(Get-ChildItem -LiteralPath $ordner -File -Force)) {
      if ($d.Name -eq 'desktop.ini') { continue }
      [ordered]@{ Ort = $ordner; Name = [string]$d.Name; Befehl = [string]$d.FullName; Aktiv = (Aktiv $frei $d.Name) }
    }
  }
)

$f.neustartOffen = @(
  if (Test-Path 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based Servicing\RebootPending') { 'Komponenten' }
  if (Test-Path 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\WindowsUpdate\Auto Update\RebootRequired') { 'Update' }
)
if ($null -ne $o.LastBootUpTime) {
  $f.laufzeitStd = Runde (([datetime]::Now - [datetime]$o.LastBootUpTime).TotalHours)
}
Setze 'hvci' (Wert 'HKLM:\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity' 'Enabled')
if ($null -ne $cs.HypervisorPresent) { $f.hypervisor = [bool]$cs.HypervisorPresent }
if ($null -ne $o.FreePhysicalMemory -and [double]$o.FreePhysicalMemory -ne 0) {
  $f.ramFreiMB = Runde ([double]$o.FreePhysicalMemory / 1024)
}
$f.plattenAus = Abfrage '0012ee47-9041-4b5d-9b77-535fba8b1442' '6738e2c4-e8a5-4a42-b16a-e040e769756e'

$f.bildschirme = @(Get-CimInstance Win32_VideoController | Where-Object { [int64]$_.CurrentRefreshRate -ne 0 } | ForEach-Object {
  [ordered]@{ Name = [string]$_.Name; Hz = [int64]$_.CurrentRefreshRate; MaxHz = [int64]$_.MaxRefreshRate }
})

$standard = @(Get-NetRoute -AddressFamily IPv4 -DestinationPrefix '0.0.0.0/0' | ForEach-Object { [int64]$_.InterfaceIndex })
$f.netz = @(Get-NetAdapter -Physical | Where-Object { [string]$_.Status -eq 'Up' } | ForEach-Object {
  [ordered]@{
    Name     = [string]$_.Name
    Geraet   = [string]$_.InterfaceDescription
    Medium   = [string]$_.PhysicalMediaType
    Ndis     = [int64]$_.NdisPhysicalMedium
    MbitS    = [double]$_.Speed / 1000000
    Standard = ($standard -contains [int64]$_.ifIndex)
  }
})

$f | ConvertTo-Json -Compress -Depth 4
