# Deep facts for the Windows scan. Reads only; changes nothing.
# Prints one compact JSON object. A source that cannot be read leaves its key
# out, or shows through smartLesbar, tempLesbar, ereignisseLesbar and
# defenderLesbar; nothing stops the script. It travels as one command-line
# argument, so it holds no double quote and stays short.
$ErrorActionPreference = 'SilentlyContinue'
[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false
$kultur = [Globalization.CultureInfo]::InvariantCulture
$beginn = [datetime]::Now

# Dates in the invariant culture: a PC set to another calendar would write
# its own year.
function Tag($d) {
  if ($null -eq $d) { return '' }
  try { return ([datetime]$d).ToString('yyyy-MM-dd', $kultur) } catch { return '' }
}
function Zeit($d) {
  if ($null -eq $d) { return '' }
  try { return ([datetime]$d).ToString('yyyy-MM-dd HH:mm', $kultur) } catch { return '' }
}
# Bytes in GiB with one decimal, halves rounded away from zero.
function GB($b) {
  if ($null -eq $b) { return $null }
  return [math]::Round([double]$b / 1GB, 1, [MidpointRounding]::AwayFromZero)
}
# A whole number, or nothing when the value is missing or does not fit.
function Ganz($v) {
  if ($null -eq $v) { return $null }
  try { return [int64]$v } catch { return $null }
}

$f = [ordered]@{}

# Disks and their reliability counters (the counters often need administrator rights).
$f.smartLesbar = $false
$f.datentraeger = @(foreach ($p in @(Get-PhysicalDisk)) {
  if ($null -eq $p) { continue }
  $e = [ordered]@{
    Name       = [string]$p.FriendlyName
    Art        = [string]$p.MediaType
    Bus        = [string]$p.BusType
    Gesundheit = [string]$p.HealthStatus
    Status     = (@($p.OperationalStatus) | ForEach-Object { [string]$_ }) -join ', '
    GroesseGB  = (GB $p.Size)
  }
  # A statement that fails assigns nothing: without this the previous
  # disk's counters would be read as this one's.
  $z = $null
  $z = $p | Get-StorageReliabilityCounter
  if ($null -ne $z) {
    $f.smartLesbar = $true
    foreach ($paar in @(@('Temp', $z.Temperature), @('Verschleiss', $z.Wear), @('LeseFehler', $z.ReadErrorsUncorrected),
        @('SchreibFehler', $z.WriteErrorsUncorrected), @('Stunden', $z.PowerOnHours))) {
      $w = Ganz $paar[1]
      if ($null -ne $w) { $e[$paar[0]] = $w }
    }
  }
  $e
})

$f.laufwerke = @(Get-Volume | Where-Object { $_.DriveLetter -and [string]$_.DriveType -eq 'Fixed' -and $_.Size -gt 0 } |
  ForEach-Object {
    [ordered]@{
      Buchstabe   = [string]$_.DriveLetter
      FreiGB      = (GB $_.SizeRemaining)
      GroesseGB   = (GB $_.Size)
      Dateisystem = [string]$_.FileSystem
    }
  })

$f.trimRoh = ((fsutil behavior query DisableDeleteNotify) -join ' ')

$f.ramModule = @(Get-CimInstance Win32_PhysicalMemory | ForEach-Object {
  [ordered]@{
    Platz      = [string]$_.DeviceLocator
    GB         = (GB $_.Capacity)
    Takt       = (Ganz $_.Speed)
    TaktAktiv  = (Ganz $_.ConfiguredClockSpeed)
    Typ        = (Ganz $_.SMBIOSMemoryType)
    Hersteller = [string]$_.Manufacturer
    Teil       = ([string]$_.PartNumber).Trim()
  }
})
$plaetze = 0
foreach ($a in @(Get-CimInstance Win32_PhysicalMemoryArray)) { if ($null -ne $a) { $plaetze += [int64]$a.MemoryDevices } }
if ($plaetze -ne 0) { $f.ramPlaetze = $plaetze }

try {
  $zonen = @(Get-CimInstance -Namespace 'root\wmi' -ClassName MSAcpi_ThermalZoneTemperature -ErrorAction Stop)
  $f.tempLesbar = $true
} catch {
  $zonen = @()
  $f.tempLesbar = $false
}
$f.temperaturen = @($zonen | Where-Object { $null -ne $_ } | ForEach-Object {
  [ordered]@{ Name = [string]$_.InstanceName; C = [math]::Round([double]$_.CurrentTemperature / 10 - 273.15, 1, [MidpointRounding]::AwayFromZero) }
})

$klassen = @('DISPLAY', 'NET', 'MEDIA', 'SYSTEM')
$f.treiber = @(Get-CimInstance Win32_PnPSignedDriver | Where-Object {
    $klassen -contains [string]$_.DeviceClass -and $_.DriverProviderName -and
    -not ([string]$_.DriverProviderName -like 'Microsoft*') -and $null -ne $_.DriverDate
  } | Select-Object -First 150 | ForEach-Object {
    [ordered]@{
      Klasse     = [string]$_.DeviceClass
      Name       = [string]$_.DeviceName
      Hersteller = [string]$_.DriverProviderName
      Version    = [string]$_.DriverVersion
      Datum      = (Tag $_.DriverDate)
    }
  })

$h = Get-HotFix | Where-Object { $null -ne $_.InstalledOn } | Sort-Object InstalledOn -Descending | Select-Object -First 1
if ($null -ne $h) {
  $f.letztesUpdate = (Tag $h.InstalledOn)
  $f.letztesUpdateKB = [string]$h.HotFixID
}

# System log of the last 30 days: one record per query that found events.
try {
  $null = Get-WinEvent -LogName System -MaxEvents 1 -ErrorAction Stop
  $f.ereignisseLesbar = $true
} catch {
  $f.ereignisseLesbar = $false
}
$ab = $beginn.AddDays(-30)
$abfragen = @(
  @{ Art = 'whea'; Quelle = 'Microsoft-Windows-WHEA-Logger'; Ids = @(1, 17, 18, 19, 20, 46, 47) },
  @{ Art = 'kernelpower'; Quelle = 'Microsoft-Windows-Kernel-Power'; Ids = @(41) },
  @{ Art = 'disk'; Quelle = 'disk'; Ids = @(7, 11, 51, 153) },
  @{ Art = 'ntfs'; Quelle = 'Ntfs'; Ids = @(55) },
  @{ Art = 'ntfs'; Quelle = 'Microsoft-Windows-Ntfs'; Ids = @(55) },
  @{ Art = 'bluescreen'; Quelle = 'Microsoft-Windows-WER-SystemErrorReporting'; Ids = @(1001) },
  @{ Art = 'gpu'; Quelle = 'Display'; Ids = @(4101) }
)
$f.ereignisse = @(foreach ($q in $abfragen) {
  $filter = @{ LogName = 'System'; ProviderName = $q.Quelle; Id = $q.Ids; StartTime = $ab }
  # Likewise: the previous query's events would count under this kind.
  $ev = @()
  $ev = @(Get-WinEvent -FilterHashtable $filter -MaxEvents 200 | Where-Object { $null -ne $_ })
  if ($ev.Count -eq 0) { continue }
  # Groups by id and text, in the order each first appears (newest first).
  $gruppen = [ordered]@{}
  foreach ($e in $ev) {
    $text = ([string]$e.Message -replace '\s+', ' ').Trim()
    if ($text.Length -gt 320) {
      $n = 320
      if ([char]::IsHighSurrogate($text[319])) { $n = 319 }
      $text = $text.Substring(0, $n)
    }
    $schluessel = [string]$e.Id + '|' + $text
    if ($gruppen.Contains($schluessel)) {
      $g = $gruppen[$schluessel]
      $g.Anzahl = $g.Anzahl + 1
    } else {
      $gruppen[$schluessel] = [ordered]@{ Id = [int64]$e.Id; Text = $text; Anzahl = 1; Letztes = (Zeit $e.TimeCreated) }
    }
  }
  [ordered]@{
    Art     = $q.Art
    Anzahl  = $ev.Count
    Letztes = (Zeit $ev[0].TimeCreated)
    Ids     = (@($ev | ForEach-Object { [int64]$_.Id } | Sort-Object -Unique) -join ',')
    Details = @($gruppen.Values | Select-Object -First 6)
  }
})

$f.dns = @(Get-DnsClientServerAddress -AddressFamily IPv4 | ForEach-Object { $_.ServerAddresses } |
  Where-Object { $_ } | ForEach-Object { [string]$_ } | Sort-Object -Unique)
$uhr = [Diagnostics.Stopwatch]::StartNew()
try {
  $null = Resolve-DnsName -Name 'twitch.tv' -Type A -DnsOnly -ErrorAction Stop
  $uhr.Stop()
  $f.dnsOk = $true
  $f.dnsMs = [int64][math]::Floor($uhr.Elapsed.TotalMilliseconds)
} catch {
  $f.dnsOk = $false
}

# 20 echo requests, each with 1000 ms to answer and a pause of 100 ms after it.
function Pinge($ziel, $art) {
  $ping = New-Object System.Net.NetworkInformation.Ping
  $an = 0
  $summe = 0.0
  $max = 0
  for ($i = 0; $i -lt 20; $i++) {
    try { $r = $ping.Send($ziel, 1000) } catch { $r = $null }
    if ($null -ne $r -and [string]$r.Status -eq 'Success') {
      $an++
      $summe += $r.RoundtripTime
      if ($r.RoundtripTime -gt $max) { $max = $r.RoundtripTime }
    }
    Start-Sleep -Milliseconds 100
  }
  $mittel = 0.0
  if ($an -gt 0) { $mittel = [math]::Round($summe / $an, 1, [MidpointRounding]::AwayFromZero) }
  [ordered]@{ Ziel = $ziel; Art = $art; Gesendet = 20; Angekommen = $an; MittelMs = $mittel; MaxMs = [int64]$max }
}
$route = Get-NetRoute -DestinationPrefix '0.0.0.0/0' | Sort-Object RouteMetric | Select-Object -First 1
$f.pings = @(
  if ($null -ne $route -and $route.NextHop -and [string]$route.NextHop -ne '0.0.0.0') { Pinge ([string]$route.NextHop) 'router' }
  Pinge '1.1.1.1' 'internet'
)

$f.dienste = @(Get-CimInstance Win32_Service | Where-Object {
    [string]$_.State -eq 'Running' -and $_.PathName -and [string]$_.PathName -notmatch '\\Windows\\'
  } | ForEach-Object { [ordered]@{ Name = [string]$_.Name; Anzeige = [string]$_.DisplayName; Pfad = [string]$_.PathName } })

$f.aufgaben = @(Get-ScheduledTask | Where-Object {
    [string]$_.State -ne 'Disabled' -and -not ([string]$_.TaskPath -like '\Microsoft\*')
  } | ForEach-Object {
    $ausloser = @(@($_.Triggers) | Where-Object { $null -ne $_ } | ForEach-Object { [string]$_.CimClass.CimClassName })
    [ordered]@{ Name = [string]$_.TaskName; Pfad = [string]$_.TaskPath; Ausloser = ($ausloser -join ',') }
  })

$mp = Get-MpComputerStatus
$f.defenderLesbar = ($null -ne $mp)
if ($null -ne $mp -and $null -ne $mp.RealTimeProtectionEnabled) { $f.echtzeit = [bool]$mp.RealTimeProtectionEnabled }
$pref = Get-MpPreference
if ($null -ne $pref) {
  $w = Ganz $pref.ScanScheduleDay
  if ($null -ne $w) { $f.scanTag = $w }
  $t = $pref.ScanScheduleTime
  if ($t -is [datetime]) { $f.scanMinute = [int64]($t.Hour * 60 + $t.Minute) }
  elseif ($t -is [timespan]) { $f.scanMinute = [int64][math]::Floor($t.TotalMinutes) }
}
$f.virenscanner = @(Get-CimInstance -Namespace 'root/SecurityCenter2' -ClassName AntiVirusProduct |
  ForEach-Object { [string]$_.displayName } | Where-Object { $_ } | Sort-Object -Unique)

$dx = Get-ItemProperty -Path 'HKCU:\Software\Microsoft\DirectX\UserGpuPreferences' -Name 'DirectXUserGlobalSettings'
if ($null -ne $dx) { $f.dxEinstellung = [string]$dx.DirectXUserGlobalSettings }

$f.bcdRoh = ((bcdedit /enum '{current}' 2>$null) -join ' ')

$f | ConvertTo-Json -Compress -Depth 4
