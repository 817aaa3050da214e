# PC facts for the OBS examination. Reads only; changes nothing.
# Prints one compact JSON object; a source that cannot be read leaves its key
# empty or out and never stops the script.
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false

# Dates in the invariant culture: a PC set to another calendar (Thai Buddhist,
# Hijri, ...) would otherwise write its own year, such as 2567.
function Datum($d) {
  if ($null -eq $d) { return '' }
  try { return ([datetime]$d).ToString('yyyy-MM-dd', [Globalization.CultureInfo]::InvariantCulture) } catch { return '' }
}

$f = [ordered]@{}

$b = Get-CimInstance Win32_BIOS | Select-Object -First 1
$f.bios = [ordered]@{
  Manufacturer      = [string]$b.Manufacturer
  SMBIOSBIOSVersion = [string]$b.SMBIOSBIOSVersion
  ReleaseDate       = (Datum $b.ReleaseDate)
}

$m = Get-CimInstance Win32_BaseBoard | Select-Object -First 1
$f.board = [ordered]@{ Manufacturer = [string]$m.Manufacturer; Product = [string]$m.Product }

$f.gpus = @(Get-CimInstance Win32_VideoController | ForEach-Object {
  [ordered]@{ Name = [string]$_.Name; DriverVersion = [string]$_.DriverVersion; DriverDate = (Datum $_.DriverDate) }
})

$o = Get-CimInstance Win32_OperatingSystem | Select-Object -First 1
$f.os = [ordered]@{ Caption = [string]$o.Caption; BuildNumber = [string]$o.BuildNumber }

$f.energieplan = ((powercfg /getactivescheme) -join ' ')

$k = Get-ItemProperty -Path 'HKLM:\SOFTWARE\Policies\Microsoft\Camera' -Name 'ConfigureCameraOptions'
if ($null -ne $k) { $f.kameraTeilen = [int64]$k.ConfigureCameraOptions }

$g = Get-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\GameDVR' -Name 'AppCaptureEnabled'
if ($null -ne $g) { $f.gamedvr = [int64]$g.AppCaptureEnabled }

$f.prozesse = @(Get-Process | ForEach-Object { $_.ProcessName } | Sort-Object -Unique)

$basis = 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\MMDevices\Audio\Capture'
$f.aufnahmegeraete = @(Get-ChildItem -Path $basis | ForEach-Object {
  $p = Get-ItemProperty -Path (Join-Path $_.PSPath 'Properties')
  $s = Get-ItemProperty -Path $_.PSPath
  [ordered]@{
    Id     = '{0.0.1.00000000}.' + $_.PSChildName
    Name   = [string]$p.'{a45c254e-df1c-4efd-8020-67d146a850e0},2'
    Geraet = [string]$p.'{b3f8fa53-0004-438e-9003-51a46e139bfc},6'
    Aktiv  = ($s.DeviceState -eq 1)
  }
})

# Get-ItemProperty adds these five properties of its own to a key's values;
# a real value whose name merely begins with "PS" is an autostart entry.
$psEigene = @('PSPath', 'PSParentPath', 'PSChildName', 'PSDrive', 'PSProvider')
$f.autostart = @(foreach ($ort in @(
    'HKCU:\Software\Microsoft\Windows\CurrentVersion\Run',
    'HKLM:\Software\Microsoft\Windows\CurrentVersion\Run',
    'HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Run')) {
  $w = Get-ItemProperty -Path $ort
  if ($null -eq $w) { continue }
  foreach ($e in $w.PSObject.Properties) {
    if ($psEigene -contains $e.Name) { continue }
    [ordered]@{ Ort = $ort; Name = [string]$e.Name; Befehl = [string]$e.Value }
  }
})

$f.laufwerke = @(Get-PSDrive -PSProvider FileSystem | Where-Object { $null -ne $_.Used } | ForEach-Object {
  [ordered]@{ Name = [string]$_.Name; Free = [double]$_.Free; Used = [double]$_.Used }
})

$f | ConvertTo-Json -Compress -Depth 4
